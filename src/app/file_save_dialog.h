#pragma once
// The QML item "FileSaveDialog" 1.0: the platform's save-file dialog. Where
// the platform offers no dialog of its own (a plain X server without a
// desktop's platform theme), Qt's own file dialog stands in, so the dialog
// opens everywhere the program runs with widgets; `valid` is false only when
// neither can be shown.

#include <QPointer>
#include <QQuickItem>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>

class QFileDialog;
class QFileDialogOptions;
class QPlatformFileDialogHelper;
class QWindow;

class FileSaveDialog : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(bool valid READ isValid NOTIFY validChanged)
    Q_PROPERTY(QUrl fileUrl READ fileUrl NOTIFY fileUrlChanged)
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)

public:
    explicit FileSaveDialog(QQuickItem* parent = nullptr);
    ~FileSaveDialog() override;

    bool isValid() const;
    QUrl fileUrl() const { return fileUrl_; }
    QString filename() const { return filename_; }
    void setFilename(const QString& filename);
    QString title() const { return title_; }
    void setTitle(const QString& title);
    QStringList nameFilters() const { return nameFilters_; }
    void setNameFilters(const QStringList& filters);

    // Whether the platform's own dialog is used (else Qt's stands in).
    bool usesPlatformDialog() const { return helper_ != nullptr; }
    // Qt's dialog while it stands in and has been opened; null otherwise.
    QFileDialog* fallbackDialog() const { return fallback_; }

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();

signals:
    void fileUrlChanged();
    void filenameChanged();
    void titleChanged();
    void nameFiltersChanged();
    void accepted();
    void rejected();
    void validChanged();

public slots:
    virtual void accept();
    virtual void reject();

private:
    void takeChoice(const QList<QUrl>& selected);
    void openFallback();

    QPlatformFileDialogHelper* helper_ = nullptr;
    QFileDialog* fallback_ = nullptr;
    QPointer<QWindow> parentWindow_;
    Qt::WindowModality modality_ = Qt::WindowModal;
    bool visible_ = false;
    QSharedPointer<QFileDialogOptions> options_;
    QUrl fileUrl_;
    QString filename_;
    QString title_;
    QStringList nameFilters_;
};
