// Shows the background separation window on two generated frames (frame 1 as background,
// frame 2 with a dark object in front), to look at under a display. The argument is the
// page to open, 0 to 4 (default 4, the result).
#include "form9.h"
#include "picture_files.h"
#include "picture_fixtures.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstring>

using namespace ostrevo;

namespace {

class Host : public Form9Host
{
public:
    QString folder;
    int position = 1;
    bool framesLoaded() const override { return true; }
    int framePosition() const override { return position; }
    std::shared_ptr<const FrameFolder> frames() const override { return std::make_shared<WorkFolderFrames>(folder); }
    FrameSettings frameSettings() const override { return {}; }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Ostrevo"));
    QTemporaryDir dir;
    Host host;
    host.folder = dir.path() + QStringLiteral("/");
    QImage frame = fixtures::photo_like(640, 360);
    save_bitmap(frame, frameFileName(host.folder, 1), false, 100);
    for (int y = 120; y < 260; ++y)
        std::memset(frame.scanLine(y) + 380 * 3, 20, 140 * 3);
    save_bitmap(frame, frameFileName(host.folder, 2), false, 100);

    TForm9 form;
    form.setHost(&host);
    form.N1Click();
    form.Button1Click();
    host.position = 2;
    form.N1Click();
    form.showPage(TForm9::Page(argc > 1 ? std::atoi(argv[1]) : TForm9::ResultPage));
    form.resize(1100, 560);
    form.show();
    return app.exec();
}
