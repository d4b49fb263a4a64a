// The UI suite's translation file read, and texts looked up in the chosen language.
#include "Localizer.h"

#include <QFileInfo>
#include <QSettings>

TcxLocalizer &TcxLocalizer::instance()
{
    static TcxLocalizer localizer;
    return localizer;
}

// Replaces the languages of an earlier load; the selected index and the active flag stay as they
// were.
bool TcxLocalizer::loadFromFile(const QString &path)
{
    // Cleared before the file check, so a missing file leaves no languages and translate() falls
    // back to the built-in texts.
    m_languages.clear();
    m_texts.clear();
    if (!QFileInfo::exists(path))
        return false;
    QSettings ini(path, QSettings::IniFormat);
    const int count = ini.value(QStringLiteral("Languages/Count")).toInt();
    for (int i = 0; i < count; ++i) {
        const QString name = ini.value(QStringLiteral("Languages/%1").arg(i)).toString();
        m_languages << name;
        ini.beginGroup(name);
        QHash<QString, QString> texts;
        for (const QString &key : ini.childKeys())
            texts.insert(key, ini.value(key).toString());
        ini.endGroup();
        m_texts.insert(name, texts);
    }
    return true;
}

void TcxLocalizer::setLanguageIndex(int index)
{
    // Without languages both bounds are -1, so each index ends as -1; with two, 5 becomes 1 and -3
    // becomes 0.
    const int last = languageCount() - 1;
    if (index != -1)
        index = std::clamp(index, std::min(0, last), last);
    m_index = index;
}

QString TcxLocalizer::translate(const QString &key, const QString &builtIn) const
{
    // A reload can shorten the list under m_index, hence the range check here too.
    if (!m_active || m_index < 0 || m_index >= languageCount())
        return builtIn;
    return m_texts.value(m_languages.at(m_index)).value(key, builtIn);
}
