#pragma once
// The program's Qt application object. It reports idleness (no mouse or
// keyboard activity for 5 s) with idleTimeout, once per idle spell, and
// handles files the platform asks it to open: a connection file (.LMC)
// makes the program log in to the receiver it names; any other file is
// handed on for the documents folder. (On Linux connection files arrive as
// arguments, through the desktop entry lumacast.desktop; the start-up reads
// them with parseConnectionFile.)
//
// A connection file:
//   <Devices><Lumacast><Device><IP>192.168.0.10</IP></Device></Lumacast></Devices>
// Names compare case-sensitively, other elements are skipped with their
// content, the last IP read wins; another root gives "Incorrect file".

#include <QApplication>
#include <QString>

class QTimer;

class BrisoltApplication : public QApplication {
    Q_OBJECT
public:
    static constexpr int kIdleIntervalMs = 5000;
    // Connection files larger than this are not read.
    static constexpr qint64 kMaxConnectionFileSize = 64 * 1024;

    BrisoltApplication(int& argc, char** argv);
    ~BrisoltApplication() override;

    // The receiver address a connection file names; empty when there is
    // none. *error gets the reader's error ("Incorrect file" for another root).
    static QString parseConnectionFile(const QString& path, QString* error = nullptr);
    static QString parseConnectionData(const QByteArray& content, QString* error = nullptr);

    bool notify(QObject* receiver, QEvent* event) override;

signals:
    void login(QString deviceIP);
    void saveDocument(QString fullFileName);
    void idleTimeout();

public slots:
    void onIdle();

protected:
    bool event(QEvent* event) override;

private:
    QTimer* idleTimer_;
};
