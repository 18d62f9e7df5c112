#pragma once
// "Публикация в HTML": the dialogs that publish the panorama (TForm10) or the table pictures
// (TForm9) as a web page. Each is opened modally after the page's save dialog; "Сохранить"
// writes the page and starts the job that writes the images; while it runs the dialog's
// buttons and closing are disabled, and its end closes the dialog.

#include "text_template.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace talvex {

class PanoJob;

class PublishDialog : public QDialog
{
    Q_OBJECT
public:
    // The page's file name as chosen in the save dialog; "Сохранить" adds ".html" to it.
    QString PageFile;
    // Runs on every layer the job reaches (sets the current layer and shows it).
    std::function<void(int item)> ShowItem;

    QLineEdit *Edit1;     // "Ширина канваса"
    QLineEdit *Edit2;     // "Высота канваса"
    QLineEdit *Edit3;     // "ID элемента"
    QComboBox *ComboBox1; // "Формат изображений"
    QCheckBox *OpenCheck; // open the page in the browser afterwards
    QProgressBar *ProgressBar1;
    QPushButton *BitBtn1; // "Сохранить"
    QPushButton *BitBtn2; // "Отмена"

    // Sets PageFile and shows the dialog, modal, and returns at once: the publication it
    // starts runs while it stays up, and its end closes it.
    void Open(const QString &page);
    // True while a publication runs.
    bool Busy() const { return busy_; }
    virtual void FormShow() = 0;
    virtual void BitBtn1Click() = 0;
    void BitBtn2Click() { close(); }

public slots:
    void reject() override;

protected:
    PublishDialog(QWidget *parent, const QString &openCaption);
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    QFormLayout *fields() const { return fields_; }
    void tell(const QString &text);
    // The chosen page with ".html"; the canvas size typed in edit, or empty after a message.
    QString fixedPage();
    QString canvasSize(QLineEdit *edit, const QString &caption);
    // The element id, or empty after a message.
    QString elementId(const QString &page);
    // Writes the page from templateName and starts job, whose images of layers layers go
    // beside it.
    bool start(const QString &templateName, const QString &page, const QString &id,
               const TemplateValues &values, int layers, std::unique_ptr<PanoJob> job);

private:
    void setBusy(bool busy);

    QFormLayout *fields_;
    bool busy_ = false;
};

// The panorama's page.
class TForm10 : public PublishDialog
{
    Q_OBJECT
public:
    explicit TForm10(QWidget *parent = nullptr);
    ~TForm10() override;

    QComboBox *ComboBox2; // "Текущий слой": the layer shown first
    QCheckBox *CheckBox1; // "Начальное положение взять из текущего"
    QCheckBox *CheckBox2; // "Закольцевать панораму"
    // The left edge of the main window's view in panorama columns.
    std::function<qint64()> ViewPosition;

    void FormShow() override;
    void BitBtn1Click() override;
};

// The table pictures' page.
class TForm9 : public PublishDialog
{
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);
    ~TForm9() override;

    void FormShow() override;
    void BitBtn1Click() override;
};

extern TForm9 *Form9;
extern TForm10 *Form10;

} // namespace talvex
