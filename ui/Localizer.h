#pragma once

// The UI suite's text translations, read from the host's INI file.
#include <QHash>
#include <QString>
#include <QStringList>

// Translations of the UI suite's own texts (such as the grid's empty-view text), read from
// "traducaodevexpress.ini" next to the host executable. The file is an INI file:
//
//   [Languages]
//   Count=2
//   0=English
//   1=Portuguese
//   [Portuguese]
//   NoDataToDisplay=<Nenhum registro>
//
// Each language's section maps a text's key to its translation; keys not listed keep the
// built-in text.
class TcxLocalizer
{
public:
    // The one localizer of the module, held by the data module.
    static TcxLocalizer &instance();

    bool loadFromFile(const QString &path);
    int languageCount() const { return int(m_languages.size()); }
    QStringList languages() const { return m_languages; }
    // Selects a language by index; an index outside 0 .. count - 1 is clamped into that range,
    // and -1 means none.
    void setLanguageIndex(int index);
    int languageIndex() const { return m_index; }
    void setActive(bool active) { m_active = active; }
    bool active() const { return m_active; }
    QString translate(const QString &key, const QString &builtIn) const;

private:
    QStringList m_languages;
    QHash<QString, QHash<QString, QString>> m_texts;
    int m_index = -1;
    bool m_active = false;
};
