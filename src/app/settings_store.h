#pragma once
// The user's settings: one QSettings object in the native format under the
// organisation "Velto" and the program's base name
// (~/.config/Velto/lumacast.conf for the program lumacast). The file holds the
// tablet pairing code, so it is kept readable by its user only (0600, in a
// 0700 folder).
//
// Every value is stored as text; booleans as the texts "true" and "false",
// which getSettingsValue turns back into booleans. An absent key reads as an
// invalid variant, and each reader states its own default. Every write is
// flushed to the file at once, so an abrupt end loses nothing.
//
// The controller owns one store for the program's life.

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

class SettingsStore {
public:
    // applicationKey names the settings file (the program's base name).
    explicit SettingsStore(const QString& applicationKey);
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The settings file's path, and the name it was opened under.
    QString fileName() const;
    const QString& applicationKey() const { return applicationKey_; }

    // The stored value: a boolean for the texts "true" and "false" exactly,
    // else the text as stored; invalid when the key is absent. Writes the
    // debug message "[Controller::getSettingsValue], key = <key>".
    QVariant getSettingsValue(const QString& key) const;
    // Stores the value's text form (a boolean as "true"/"false") and flushes.
    // The debug message names the key and the value, never the value of
    // "TABWING_CODE". Pushes nothing into the engine.
    void setSettingsValue(const QString& key, const QVariant& value);

    // A boolean key: `defaultValue` when absent, else the stored value's
    // boolean reading ("true" and non-zero numbers are true).
    bool readBool(const QString& key, bool defaultValue) const;
    // The key's text, empty when absent; no debug message.
    QString readText(const QString& key) const;
    // Stores a text directly (no debug message) and flushes.
    void writeText(const QString& key, const QString& value);
    bool contains(const QString& key) const;
    // Not stored, or stored as the empty text: a value migration may fill in.
    bool isEmptyOrAbsent(const QString& key) const;
    void remove(const QString& key);

    // "LOGIN_USER_NAME" when it is a non-empty text, else engineUserName.
    QString getUserName(const QString& engineUserName) const;

    // Steps of the controller's construction:
    // "APP_VERSION" absent (a first start): "FAVORITE_FILE_PATH" becomes the
    // empty text; then the running version is stored in "APP_VERSION".
    void storeAppVersion(const QString& version);
    // The installation's "Uuid" (braced form), made and stored when absent or empty.
    QString ensureUuid();

    // True when the file could not be read as a settings file when opened;
    // its content was then kept beside it (<file>.unreadable) before anything
    // was written over it.
    bool hadUnreadableFile() const { return unreadable_; }

private:
    void open(const QString& applicationKey);
    void flush();

    QString applicationKey_;
    std::unique_ptr<QSettings> settings_;
    bool unreadable_ = false;
};
