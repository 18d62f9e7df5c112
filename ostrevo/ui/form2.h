#pragma once
// TForm2: Ostrevo's settings dialog, the ffmpeg program and the work folder. "Сохранить" puts
// the two fields into the values it was given; they reach Ostrevo.ini when the main window
// closes.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrevo {

class TForm2 : public QDialog
{
    Q_OBJECT
public:
    // ffmpeg and workFolder are the main window's FFMPEG and TEMP_DIR.
    TForm2(QString &ffmpeg, QString &workFolder, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr,
                *BitBtn5 = nullptr, *BitBtn6 = nullptr;

    void BitBtn1Click(); // "Выбрать" the ffmpeg program
    void BitBtn2Click(); // "Выбрать" the work folder
    void BitBtn3Click(); // "Temp"
    void BitBtn4Click(); // "Сохранить"
    void BitBtn5Click(); // "Отмена"
    void BitBtn6Click(); // "Скачать"

    // Where ffmpeg builds are offered for download.
    static QString downloadAddress();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString &m_ffmpeg;
    QString &m_workFolder;
};

} // namespace ostrevo
