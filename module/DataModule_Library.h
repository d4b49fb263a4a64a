#pragma once

// The module's shared state: the host's connection and session parameters, the interface language
// and the UI suite's localizer.
#include "Localizer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>

// The user interface's language dispatcher: 1 Portuguese (the source texts), 2 Spanish,
// 3 English, each a Qt translation catalogue.
class TsiLangDispatcher
{
public:
    static const QStringList &languageNames();
    int activeLanguage() const { return m_active; }
    QString activeLanguageName() const { return languageNames().value(m_active - 1); }
    void setActiveLanguage(int language);

private:
    int m_active = 1;
    std::unique_ptr<QTranslator> m_translator;
};

// The module's data module: the shared connection's parameters, the language dispatcher and
// the UI suite's localizer.
class TDataModule_Library : public QObject
{
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject *parent = nullptr);
    ~TDataModule_Library() override;

    void DataModuleCreate();
    // Adopts the host's connection and takes over what the host published for the session.
    void DBSync(class QSqlDatabase *handle);
    // The host's published session rows as "name=value" lines (and deletes them).
    QStringList LeParametrosSessao();
    void SetEmpresa(double empresa);

    TsiLangDispatcher siLangDispatcher_Main;
    TcxLocalizer &cxLocalizer = TcxLocalizer::instance();

    static TDataModule_Library *instance();
    static QString translationFilePath();
};

// Language number from the published parameter: 1 when missing or not a whole number.
int idiomaDoParametro(const QString &valor);
// Company from the published parameter: 1 when missing or not a number.
double empresaDoParametro(const QString &valor);
