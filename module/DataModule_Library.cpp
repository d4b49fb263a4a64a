// The data module at work: the language catalogues, the host's published session parameters, the
// session's company and the localizer's file.
#include "DataModule_Library.h"

#include "Connections.h"
#include "Errors.h"
#include "Exibicao.h"
#include "Query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>

namespace {
// The module constructed last; not owned here, and cleared only by that module's own destructor.
TDataModule_Library *g_instance = nullptr;
}

const QStringList &TsiLangDispatcher::languageNames()
{
    static const QStringList names {QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
    return names;
}

void TsiLangDispatcher::setActiveLanguage(int language)
{
    // Any number outside the list falls back to Portuguese, which also keeps the catalogue index
    // below within its array.
    if (language < 1 || language > languageNames().size())
        language = 1;
    // The previous catalogue goes first, so at most one is installed; for language 1 nothing
    // replaces it and the source texts show.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    m_active = language;
    station::setIdiomaExibicao(language);
    static const char *const catalogues[] = {nullptr, "producao_automatizada_es", "producao_automatizada_en"};
    if (const char *catalogue = catalogues[language - 1]) {
        auto t = std::make_unique<QTranslator>();
        // The translator is kept only when its catalogue loads; otherwise it is dropped here and
        // the source texts show.
        if (t->load(QString::fromLatin1(catalogue), QStringLiteral(":/i18n"))) {
            QCoreApplication::installTranslator(t.get());
            m_translator = std::move(t);
        }
    }
}

int idiomaDoParametro(const QString &valor)
{
    bool ok = false;
    // " 3 " gives 3, while "" and "2.0" give 1. The range is not checked here: "9" passes as 9 and
    // setActiveLanguage() turns it into 1.
    const int n = valor.trimmed().toInt(&ok);
    return ok ? n : 1;
}

double empresaDoParametro(const QString &valor)
{
    bool ok = false;
    const double n = valor.trimmed().toDouble(&ok);
    return ok ? n : 1;
}

TDataModule_Library::TDataModule_Library(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DataModule_Library"));
    g_instance = this;
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library()
{
    if (g_instance == this)
        g_instance = nullptr;
    db::Connections::release();
}

TDataModule_Library *TDataModule_Library::instance()
{
    return g_instance;
}

QString TDataModule_Library::translationFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("traducaodevexpress.ini"));
}

void TDataModule_Library::DataModuleCreate()
{
    const QString path = translationFilePath();
    // Without the file the localizer is left untouched.
    if (!QFileInfo::exists(path))
        return;
    cxLocalizer.loadFromFile(path);
    cxLocalizer.setLanguageIndex(1);
    cxLocalizer.setActive(true);
}

QStringList TDataModule_Library::LeParametrosSessao()
{
    db::Query q(QStringLiteral("data_base"));
    // Only % is a wildcard in LIKE; the asterisks are part of the published names.
    q.setSql(QStringLiteral("select * from trumo.trumo_session where name like '*BDE*%' order by n_value"));
    q.open();
    QStringList lines;
    for (bool ok = !q.eof(); ok; ok = q.next()) {
        // A row named "*BDE*LANGUAGE" with c_value "2" becomes "LANGUAGE=2".
        QString name = q.field(QStringLiteral("name")).toString();
        name.remove(QStringLiteral("*BDE*"));
        lines << name + QLatin1Char('=') + q.field(QStringLiteral("c_value")).toString();
    }
    // Runs once all rows are read. The rows are consumed, so a second call returns only what was
    // published since.
    q.setSql(QStringLiteral("delete from trumo.trumo_session where name like '*BDE*%'"));
    q.execSql();
    return lines;
}

void TDataModule_Library::DBSync(QSqlDatabase *handle)
{
    // The old connection is released before the check, so a null handle throws with none adopted.
    db::Connections::release();
    if (!handle)
        throw trumo::Error(QStringLiteral("Conexão do sistema não informada"));
    db::Connections::adopt(*handle);
    // Reading the rows needs an adopted connection, so the handle is adopted twice: once to read
    // them, and again after setParameters(), when the parameters are already in place. The company
    // and language lookups below depend on that order.
    const QStringList parametros = LeParametrosSessao();
    db::Connections::release();
    db::Connections::setParameters(parametros);
    db::Connections::adopt(*handle);
    db::Connections::setSessionCompany(
        empresaDoParametro(db::Connections::parameter(QStringLiteral("DEFAULT COMPANY"))));
    siLangDispatcher_Main.setActiveLanguage(idiomaDoParametro(db::Connections::parameter(QStringLiteral("LANGUAGE"))));
}

void TDataModule_Library::SetEmpresa(double empresa)
{
    db::Query q;
    q.setSql(QStringLiteral("select TRUMO.PKG_TRUMO_SET_EMPRESA(:empresa)"));
    q.setReal(QStringLiteral("empresa"), empresa);
    // The function runs as a select, hence open() and not execSql(). The company is recorded only
    // afterwards, so an exception here leaves the recorded one as it was.
    q.open();
    db::Connections::setSessionCompany(empresa);
}
