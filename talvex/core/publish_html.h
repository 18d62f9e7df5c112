#pragma once
// Web pages of a panorama or of its table pictures. A publication is the page made from a
// template of the program's html folder, the viewer script "showpano.js" copied beside it,
// and the image folder named by the element id beside it:
//   panorama: id/img_L_P + ext, layer L and part P from 1, parts cut at the format's limit;
//   table:    id/img_L + ext.
// The publication is one output (OutputSet, the job's Output()): the page and the script are
// written aside on the window's thread before the job starts (they are small, and a failure
// there stops the publication before any image is written), the images by the job, and all
// are put in place when the job has written every image, the page last. A failure leaves an
// earlier publication of the same names as it was.

#include "file_pano.h"
#include "job_runner.h"
#include "layer_stack.h"
#include "text_template.h"

namespace talvex {

class MAIN;

// The file names of the program's html folder.
inline constexpr const char *PanoTemplateName = "pano.html";
inline constexpr const char *TableTemplateName = "table.html";
inline constexpr const char *ViewerScriptName = "showpano.js";

// The page for the name chosen: ".html" added unless the name ends in exactly ".html".
QString HtmlPageName(const QString &chosen);
// The element id offered for a chosen name: the name as chosen (with any extension) when the
// field accepts it, else the page's file name without its ".html" with each character the
// field refuses replaced by "_".
QString OfferedElementId(const QString &chosen);
// Why id cannot name the image folder beside page (only Latin letters, digits, "_", "-" and
// "."; not "." or ".."; not the page itself); empty when it can.
QString ElementIdProblem(const QString &id, const QString &page);
// A canvas side as typed: digits only, not 0. The number in plain decimal, or empty.
QString CanvasSize(const QString &text);
// The panorama column at the left edge of the view: scroll position x picture width /
// displayed width; 0 when nothing is displayed.
qint64 StartPosition(qint64 scrollX, qint64 pictureWidth, qint64 displayWidth);
// The image extension of the format list's entry ("GIF", "JPG", "PNG").
QString PublishedImageType(int index);

struct PanoPage
{
    QString canvasWidth, canvasHeight, id, imgType;
    int layers = 1;
    qint64 panoWidth = 0;
    qint64 storedLimit = 0; // the width the images are cut at; below 1 no cut
    qint64 pos = 0;
    int layer = 1;          // the layer shown first, from 1
    bool loop = false;
};
// The panorama page's placeholders in the order they are replaced.
TemplateValues PanoPageValues(const PanoPage &page);

struct TablePage
{
    QString canvasWidth, canvasHeight, id, imgType;
    int tableHeight = 0;
    int layers = 1;
};
TemplateValues TablePageValues(const TablePage &page);

// Makes the image folder and writes the page and the script copy into output for a
// publication from htmlFolder/templateName. Returns the message to show when it cannot; then
// output is discarded (nothing written, a folder it made removed).
QString PreparePublication(const QString &htmlFolder, const QString &templateName, const QString &page,
                           const QString &id, const TemplateValues &values, OutputSet &output);

// The folder of the images of page with element id.
QString ImageFolder(const QString &page, const QString &id);

class PublishHTML : public PanoJob
{
    Q_OBJECT
public:
    // Writes every layer of the panorama into folder as img_L_P + ext, cut at the limits of
    // files. Reports (layer index, layers done) before writing each layer.
    PublishHTML(const MAIN &model, const FILE_PANO &files, const QString &folder, const QString &ext);
    QString WaitText() const override;

protected:
    void Execute() override;

private:
    LayerStack layers_;
    FILE_PANO files_;
    QString folder_;
    QString ext_;
};

class PublishTableHTML : public PanoJob
{
    Q_OBJECT
public:
    // Writes every table picture into folder as img_L + ext (JPEG at quality 90, GIF without
    // a transparent colour).
    PublishTableHTML(const MAIN &model, const QString &folder, const QString &ext);
    QString WaitText() const override;

protected:
    void Execute() override;

private:
    LayerStack layers_;
    QString folder_;
    QString ext_;
};

} // namespace talvex
