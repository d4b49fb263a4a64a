// Statements on the host database: binds parsed out of the text, prepared once per session, run,
// read row by row, and the current row kept when its session ends.
#include "Query.h"

#include "Connections.h"
#include "Errors.h"
#include "Logging.h"
#include "Rotinas.h"

#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlResult>
#include <QThread>

#include <cmath>
#include <libpq-fe.h>

namespace db {

std::atomic<quint64> Query::s_statements {0};
namespace {
thread_local quint64 t_statements = 0;
}

quint64 Query::threadStatementCount()
{
    return t_statements;
}

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Length of a dollar-quote tag ("$tag$") starting at i, or 0.
int dollarTag(const QString &s, int i)
{
    int j = i + 1;
    while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_')))
        ++j;
    if (j < s.size() && s[j] == QLatin1Char('$') && (j == i + 1 || !s[i + 1].isDigit()))
        return j - i + 1;
    return 0;
}

} // namespace

// Every statement object by the session its result belongs to, so that a session's end reaches
// the statements that ran there before its driver goes (a result read after its driver is gone
// would read freed memory).
namespace {
struct Registro
{
    QMutex mutex;
    QHash<QString, QSet<Query *>> porSessao;
};

Registro &registro()
{
    static Registro r;
    return r;
}
} // namespace

Query::Query(QString alias) : m_alias(std::move(alias)) { }

// Released on another thread than its session's, the statement is left to that session's end
// rather than deallocated from here.
Query::~Query()
{
    {
        Registro &r = registro();
        QMutexLocker lock(&r.mutex);
        if (!m_sessao.isEmpty()) {
            auto it = r.porSessao.find(m_sessao);
            if (it != r.porSessao.end()) {
                it->remove(this);
                if (it->isEmpty())
                    r.porSessao.erase(it);
            }
        }
    }
    if (m_queryThread && m_queryThread != QThread::currentThread())
        new QSqlQuery(std::move(m_query));
}

void Query::registraSessao(const QString &connectionName)
{
    if (m_sessao == connectionName)
        return;
    Registro &r = registro();
    QMutexLocker lock(&r.mutex);
    if (!m_sessao.isEmpty()) {
        auto it = r.porSessao.find(m_sessao);
        if (it != r.porSessao.end()) {
            it->remove(this);
            if (it->isEmpty())
                r.porSessao.erase(it);
        }
    }
    r.porSessao[connectionName].insert(this);
    m_sessao = connectionName;
}

void Query::sessionEnding(const QString &connectionName)
{
    Registro &r = registro();
    QMutexLocker lock(&r.mutex);
    const QSet<Query *> queries = r.porSessao.take(connectionName);
    for (Query *q : queries) {
        q->m_sessao.clear();
        q->largaResultado();
    }
}

// The result goes while its driver is still there; the row the statement stands on stays.
void Query::largaResultado()
{
    if (m_open && !m_orfa) {
        m_linhaGuardada.clear();
        if (m_rowCount > 0 && m_linha >= 0) {
            for (int i = 0; i < m_fieldNames.size(); ++i)
                m_linhaGuardada << m_query.value(i);
        }
        m_orfa = true;
        m_registroAtual = false;
    }
    m_query = QSqlQuery();
    m_queryThread = nullptr;
}

void Query::setAlias(const QString &alias)
{
    close();
    m_alias = alias;
}

void Query::setSql(const QString &text)
{
    close();
    m_sql = text;
    m_prepareRefused = false;
    m_preparavel = kindPreparable(m_sql);
    m_textoPreparado.clear();
    parse();
}

// Splits the text into literal runs and bind references, skipping quotes, comments, casts
// ("::") and dollar-quoted bodies. Values of binds that keep their name survive the change.
void Query::parse()
{
    std::vector<Param> old;
    old.swap(m_params);
    m_pieces.clear();

    const QString &s = m_sql;
    int runStart = 0;
    int i = 0;
    auto addParam = [&](const QString &name) {
        int idx = indexOf(name);
        if (idx < 0) {
            Param p;
            p.name = name;
            for (const Param &o : old) {
                if (o.name.compare(name, Qt::CaseInsensitive) == 0) {
                    p.value = o.value;
                    p.type = o.type;
                    break;
                }
            }
            m_params.push_back(p);
            idx = int(m_params.size()) - 1;
        }
        return idx;
    };

    while (i < s.size()) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < s.size()) {
                if (s[j] == c) {
                    if (j + 1 < s.size() && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < s.size() && s[i + 1] == QLatin1Char('-')) {
            int j = s.indexOf(QLatin1Char('\n'), i);
            i = j < 0 ? s.size() : j;
        } else if (c == QLatin1Char('/') && i + 1 < s.size() && s[i + 1] == QLatin1Char('*')) {
            int j = s.indexOf(QLatin1String("*/"), i + 2);
            i = j < 0 ? s.size() : j + 2;
        } else if (c == QLatin1Char('$') && dollarTag(s, i) > 0) {
            const int len = dollarTag(s, i);
            const QString tag = s.mid(i, len);
            int j = s.indexOf(tag, i + len);
            i = j < 0 ? s.size() : j + len;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char(':')) {
                i += 2;
            } else if (i + 1 < s.size() && isNameChar(s[i + 1]) && (i == 0 || s[i - 1] != QLatin1Char(':'))) {
                int j = i + 1;
                while (j < s.size() && isNameChar(s[j]))
                    ++j;
                m_pieces.push_back({runStart, i - runStart, -1});
                m_pieces.push_back({i, j - i, addParam(s.mid(i + 1, j - i - 1))});
                runStart = j;
                i = j;
            } else {
                ++i;
            }
        } else {
            ++i;
        }
    }
    m_pieces.push_back({runStart, int(s.size()) - runStart, -1});
}

int Query::indexOf(const QString &name) const
{
    for (size_t i = 0; i < m_params.size(); ++i) {
        if (m_params[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QStringList Query::paramNames() const
{
    QStringList names;
    for (const Param &p : m_params)
        names << p.name;
    return names;
}

bool Query::hasParam(const QString &name) const
{
    return indexOf(name) >= 0;
}

void Query::setParam(const QString &name, const QVariant &value, ParamType type)
{
    const int idx = indexOf(name);
    if (idx < 0)
        throw trumo::Error(QStringLiteral("Parameter '%1' not found").arg(name));
    m_params[idx].value = value;
    m_params[idx].type = type;
}

void Query::clearParam(const QString &name)
{
    setParam(name, QVariant(), ParamType::Unknown);
}

QVariant Query::param(const QString &name) const
{
    const int idx = indexOf(name);
    return idx < 0 ? QVariant() : m_params[idx].value;
}

ParamType Query::paramType(const QString &name) const
{
    const int idx = indexOf(name);
    return idx < 0 ? ParamType::Unknown : m_params[idx].type;
}

// A bind's value in the one text form the server reads for its declared type; text stays untyped
// so that the server converts it to the target column's type, as the host's binds always relied
// on, and empty text is null there.
Query::Bound Query::bound(const Param &p) const
{
    Bound b;
    b.type = p.type;
    const QVariant &v = p.value;
    if (b.type == ParamType::Unknown) {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Bool:
            b.type = ParamType::Integer;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            b.type = ParamType::Real;
            break;
        case QMetaType::QDate:
            b.type = ParamType::Date;
            break;
        case QMetaType::QDateTime:
            b.type = ParamType::DateTime;
            break;
        default:
            b.type = ParamType::Text;
        }
    }

    b.isNull = !v.isValid() || v.isNull();
    if (b.isNull)
        return b;
    switch (b.type) {
    case ParamType::Integer:
    case ParamType::Real: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw trumo::Error(QStringLiteral("Valor inválido para o parâmetro '%1'").arg(p.name));
        b.text = b.type == ParamType::Integer ? QString::number(qint64(std::nearbyint(d))) : trumo::NumeroTexto(d);
        return b;
    }
    case ParamType::Date: {
        const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        b.isNull = !d.isValid();
        b.text = d.toString(Qt::ISODate);
        return b;
    }
    case ParamType::DateTime: {
        const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
        b.isNull = !dt.isValid();
        b.text = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return b;
    }
    case ParamType::Text:
    case ParamType::Unknown:
        break;
    }
    if (v.typeId() == QMetaType::Double)
        b.text = trumo::NumeroTexto(v.toDouble());
    else if (v.typeId() == QMetaType::QDateTime)
        b.text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    else
        b.text = v.toString();
    if (b.text.isEmpty())
        b.isNull = true;
    if (b.text.contains(QChar(0)))
        throw trumo::Error(QStringLiteral("Valor inválido para o parâmetro '%1'").arg(p.name));
    return b;
}

QString Query::cast(ParamType type)
{
    switch (type) {
    case ParamType::Integer:
        return QStringLiteral("::bigint");
    case ParamType::Real:
        return QStringLiteral("::numeric");
    case ParamType::Date:
        return QStringLiteral("::date");
    case ParamType::DateTime:
        return QStringLiteral("::timestamp");
    case ParamType::Text:
    case ParamType::Unknown:
        break;
    }
    return QString();
}

// The bind written into the text, for statements the server cannot prepare and for messages.
QString Query::literal(const QSqlDatabase &db, const Param &p) const
{
    const Bound b = bound(p);
    if (b.isNull)
        return QStringLiteral("NULL") + cast(b.type);
    if (b.type == ParamType::Integer)
        return b.text + cast(b.type);
    if (b.type != ParamType::Text) {
        QString quoted = b.text;
        return QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'')
            + cast(b.type);
    }
    QSqlField f {QString(), QMetaType(QMetaType::QString)};
    f.setValue(b.text);
    return db.driver()->formatValue(f);
}

QString Query::render(const QSqlDatabase &db) const
{
    QString out;
    out.reserve(m_sql.size() + 16 * int(m_params.size()));
    for (const Piece &piece : m_pieces) {
        if (piece.param < 0)
            out += QStringView(m_sql).mid(piece.start, piece.length);
        else
            out += literal(db, m_params[piece.param]);
    }
    return out;
}

// Statements the server can prepare run as prepared statements on the session (parsed and
// planned once, then executed with each box's values); anything else, or a statement the server
// refuses to prepare, goes as text with its binds written in.
QString Query::preparedText(std::vector<Bound> &valores) const
{
    valores.clear();
    valores.reserve(m_params.size());
    for (const Param &p : m_params)
        valores.push_back(bound(p));
    // The text only changes with a bind's type.
    bool mesmosTipos = !m_textoPreparado.isEmpty() && m_tiposPreparados.size() == valores.size();
    for (size_t i = 0; mesmosTipos && i < valores.size(); ++i)
        mesmosTipos = m_tiposPreparados[i] == valores[i].type;
    if (mesmosTipos)
        return m_textoPreparado;
    m_tiposPreparados.clear();
    for (const Bound &b : valores)
        m_tiposPreparados.push_back(b.type);
    QString out;
    out.reserve(m_sql.size() + 12 * int(m_params.size()));
    for (const Piece &piece : m_pieces) {
        if (piece.param < 0)
            out += QStringView(m_sql).mid(piece.start, piece.length);
        else
            out += QLatin1Char('$') + QString::number(piece.param + 1) + cast(valores[piece.param].type);
    }
    m_textoPreparado = out;
    return out;
}

bool Query::preparable() const
{
    return m_preparavel;
}

bool Query::kindPreparable(const QString &sql)
{
    static const QStringList kinds {QStringLiteral("select"), QStringLiteral("insert"), QStringLiteral("update"),
        QStringLiteral("delete"), QStringLiteral("with"), QStringLiteral("values")};
    const QString text = sql.trimmed();
    int i = 0;
    while (i < text.size() && (text[i].isLetter()))
        ++i;
    return kinds.contains(text.left(i).toLower());
}

// The prepared statements of one session, by their text: parsed and planned once per session,
// whichever statement object runs them, and never released per box. A session belongs to one
// thread, so each thread keeps the lists of its own sessions.
namespace {

struct Preparada
{
    QString nome;
    quint64 uso = 0;
};

struct PreparadasDaSessao
{
    quint64 geracao = 0;
    quint64 proximo = 0;
    quint64 relogio = 0;
    QHash<QString, Preparada> porTexto;
    QSet<QString> recusadas; // texts the server would not prepare: they run as text
};

thread_local QHash<QString, PreparadasDaSessao> t_preparadas; // connection name -> its statements

PreparadasDaSessao &preparadas(const QSqlDatabase &db)
{
    PreparadasDaSessao &p = t_preparadas[db.connectionName()];
    const quint64 geracao = Connections::generation(db.connectionName());
    if (p.geracao != geracao) {
        // Reopened: what was prepared died with the old session.
        p.porTexto.clear();
        p.recusadas.clear();
        p.geracao = geracao;
    }
    return p;
}

QString textoDoErro(const QSqlError &err)
{
    return err.databaseText().trimmed().isEmpty() ? err.text().trimmed() : err.databaseText().trimmed();
}

} // namespace

int Query::maxPreparedPerSession()
{
    return 256;
}

void Query::forgetSession(const QString &connectionName)
{
    t_preparadas.remove(connectionName);
}

int Query::preparedOnSession(const QSqlDatabase &db)
{
    return int(preparadas(db).porTexto.size());
}

// The name of the statement prepared for text on db's session, preparing it the first time; empty
// when the server will not prepare it. The least recently used statement is released when the
// session holds too many.
QString Query::preparedName(QSqlDatabase &db, const QString &text)
{
    PreparadasDaSessao &p = preparadas(db);
    const auto it = p.porTexto.find(text);
    if (it != p.porTexto.end()) {
        it->uso = ++p.relogio;
        return it->nome;
    }
    if (p.recusadas.contains(text))
        return QString();
    if (p.porTexto.size() >= maxPreparedPerSession()) {
        auto velha = p.porTexto.begin();
        for (auto i = p.porTexto.begin(); i != p.porTexto.end(); ++i) {
            if (i->uso < velha->uso)
                velha = i;
        }
        QSqlQuery liberar(db);
        if (!liberar.exec(QStringLiteral("DEALLOCATE ") + velha->nome))
            qCInfo(lcSql).noquote() << "prepared statement not released:" << textoDoErro(liberar.lastError());
        p.porTexto.erase(velha);
    }
    const QString nome = QStringLiteral("trumo_ps_") + QString::number(++p.proximo);
    QSqlQuery preparar(db);
    if (!preparar.exec(QStringLiteral("PREPARE ") + nome + QStringLiteral(" AS ") + text)) {
        const QSqlError err = preparar.lastError();
        if (Connections::isBroken(db)) {
            forgetSession(db.connectionName());
            throw trumo::DatabaseError(textoDoErro(err), render(db), err.nativeErrorCode(), true);
        }
        p.recusadas.insert(text);
        return QString();
    }
    p.porTexto.insert(text, Preparada {nome, ++p.relogio});
    return nome;
}

// A bind as an argument of EXECUTE: untyped text that the server converts to the parameter's
// type, as it would a bound value.
QString Query::argument(const QSqlDatabase &db, const Bound &b)
{
    if (b.isNull)
        return QStringLiteral("NULL");
    if (b.type != ParamType::Text && b.type != ParamType::Unknown)
        return QLatin1Char('\'') + b.text + QLatin1Char('\''); // digits, signs, points, dashes, colons
    QSqlField f {QString(), QMetaType(QMetaType::QString)};
    f.setValue(b.text);
    return db.driver()->formatValue(f);
}

void Query::run(bool expectRows)
{
    close();
    QSqlDatabase db = Connections::database(m_alias);
    // The adopted session after a reopening that failed: nothing to send the statement on.
    if (!db.isOpen())
        throw trumo::DatabaseError(QStringLiteral("a sessão com o banco de dados não está aberta"), m_sql, {}, true);
    // A statement object belongs to the session (and thread) it last ran on: releasing its result
    // here could talk to that session from this thread. Leave it to its session's end instead.
    if (m_queryThread && m_queryThread != QThread::currentThread()) {
        qCWarning(lcSql) << "statement moved to another thread; its old result is left to its old session";
        new QSqlQuery(std::move(m_query));
        m_query = QSqlQuery();
    }
    m_queryThread = QThread::currentThread();
    registraSessao(db.connectionName());
    s_statements.fetch_add(1, std::memory_order_relaxed);
    ++t_statements;
    if (m_query.driver() != db.driver()) {
        m_query = QSqlQuery(db);
        m_query.setForwardOnly(false);
        m_query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    }
    bool ok = false;
    bool executada = false;
    if (m_prepare && !m_prepareRefused && preparable()) {
        std::vector<Bound> valores;
        const QString text = preparedText(valores);
        for (int tentativa = 0; tentativa < 2 && !ok; ++tentativa) {
            const QString nome = preparedName(db, text);
            if (nome.isEmpty()) {
                m_prepareRefused = true;
                break;
            }
            executada = true;
            QString comando = QStringLiteral("EXECUTE ") + nome;
            if (!valores.empty()) {
                comando += QLatin1Char('(');
                for (size_t i = 0; i < valores.size(); ++i) {
                    if (i > 0)
                        comando += QLatin1Char(',');
                    comando += argument(db, valores[i]);
                }
                comando += QLatin1Char(')');
            }
            if (lcSql().isDebugEnabled())
                qCDebug(lcSql).noquote() << render(db);
            ok = m_query.exec(comando);
            if (ok)
                break;
            m_lastStatement = render(db);
            // The statement is gone from the session (released by someone else): prepare it again,
            // unless a transaction it failed in is now lost anyway.
            if (m_query.lastError().nativeErrorCode() != QLatin1String("26000") || Connections::inFailedTransaction(db))
                break;
            preparadas(db).porTexto.remove(text);
        }
    }
    if (!executada) {
        m_lastStatement = render(db);
        qCDebug(lcSql).noquote() << m_lastStatement;
        ok = m_query.exec(m_lastStatement);
    }
    if (!ok) {
        const QSqlError err = m_query.lastError();
        const QString message = textoDoErro(err);
        m_query.finish();
        const bool perdida = Connections::isBroken(db);
        if (perdida) {
            // The session's prepared statements died with it.
            forgetSession(db.connectionName());
            m_query = QSqlQuery();
        }
        throw trumo::DatabaseError(message, m_lastStatement, err.nativeErrorCode(), perdida);
    }
    m_rowsAffected = m_query.isSelect() ? 0 : m_query.numRowsAffected();
    if (!expectRows)
        return;

    m_open = true;
    m_rowCount = m_query.isSelect() ? std::max(0, m_query.size()) : 0;
    colunas();
    first();
}

namespace {
// The libpq result behind a statement, to read its column names without building records.
PGresult *resultado(const QSqlQuery &q)
{
    const QSqlResult *r = q.result();
    if (!r)
        return nullptr;
    const QVariant h = r->handle();
    // The driver registers the handle under the structure's own name.
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_result*") != 0 && qstrcmp(h.typeName(), "PGresult*") != 0))
        return nullptr;
    return *static_cast<PGresult *const *>(h.constData());
}
} // namespace

// The names of the result's columns and their index. A statement that runs again gives the same
// columns as the last time: those are kept rather than made again for every box.
void Query::colunas()
{
    PGresult *res = resultado(m_query);
    bool iguais = res && m_colunas.size() == PQnfields(res) && m_tipos.size() == m_colunas.size();
    for (int i = 0; iguais && i < m_colunas.size(); ++i)
        iguais = m_colunas[i] == PQfname(res, i) && m_tipos[i] == PQftype(res, i);
    if (!iguais) {
        m_cabecalho = m_query.record();
        m_nomes.clear();
        m_indice.clear();
        for (int i = 0; i < m_cabecalho.count(); ++i) {
            const QString base = m_cabecalho.fieldName(i);
            QString name = base;
            for (int n = 1; m_indice.contains(name.toLower()); ++n)
                name = base + QLatin1Char('_') + QString::number(n);
            m_nomes << name;
            m_indice.insert(name.toLower(), i);
        }
        m_colunas.clear();
        m_tipos.clear();
        if (res) {
            for (int i = 0; i < PQnfields(res); ++i) {
                m_colunas << QByteArray(PQfname(res, i));
                m_tipos << PQftype(res, i);
            }
        }
    }
    m_fieldNames = m_nomes;
    m_fieldIndex = m_indice;
    m_record = m_cabecalho;
    m_registroAtual = true;
}

void Query::open()
{
    run(true);
}

void Query::execSql()
{
    run(false);
    m_query.finish();
}

void Query::close()
{
    if (m_open && !m_orfa)
        m_query.finish();
    m_orfa = false;
    m_linhaGuardada.clear();
    m_open = false;
    m_eof = true;
    m_rowCount = 0;
    m_linha = -1;
    m_fieldNames.clear();
    m_fieldIndex.clear();
    m_record = QSqlRecord();
    m_registroAtual = true;
}

// The current row's values are read from the result when asked for; the whole record only when
// someone wants it.
void Query::loadRecord()
{
    m_linha = m_query.at();
    m_registroAtual = false;
}

const QSqlRecord &Query::record() const
{
    if (!m_registroAtual) {
        if (m_orfa) {
            m_record = m_cabecalho;
            for (int i = 0; i < m_linhaGuardada.size(); ++i)
                m_record.setValue(i, m_linhaGuardada[i]);
        } else {
            m_record = m_query.record();
        }
        m_registroAtual = true;
    }
    return m_record;
}

bool Query::first()
{
    if (!m_open)
        return false;
    if (m_orfa) {
        m_eof = m_linhaGuardada.isEmpty();
        return !m_eof;
    }
    m_eof = !m_query.first();
    if (!m_eof)
        loadRecord();
    return !m_eof;
}

// Past the last row the statement stays on that row and reports its end.
bool Query::next()
{
    if (!m_open || m_eof)
        return false;
    if (m_orfa) {
        m_eof = true;
        return false;
    }
    if (m_query.next()) {
        loadRecord();
        return true;
    }
    m_eof = true;
    m_query.last();
    return false;
}

// A row that is not there leaves the statement on the row it was on.
bool Query::seek(int row)
{
    if (!m_open)
        return false;
    if (m_orfa) {
        m_eof = row != m_linha || m_linhaGuardada.isEmpty();
        return !m_eof;
    }
    if (m_query.seek(row)) {
        m_eof = false;
        loadRecord();
        return true;
    }
    m_eof = true;
    if (m_linha >= 0)
        m_query.seek(m_linha);
    return false;
}

int Query::fieldIndex(const QString &name) const
{
    return m_fieldIndex.value(name.toLower(), -1);
}

bool Query::hasField(const QString &name) const
{
    return fieldIndex(name) >= 0;
}

QVariant Query::field(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw trumo::Error(QStringLiteral("Field '%1' not found").arg(name));
    return field(i);
}

QVariant Query::field(int index) const
{
    if (!m_open || m_rowCount == 0 || m_linha < 0 || index < 0 || index >= m_fieldNames.size())
        return QVariant();
    if (m_orfa)
        return m_linhaGuardada.value(index);
    return m_query.value(index);
}

QMetaType Query::fieldType(const QString &name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? QMetaType() : m_cabecalho.field(i).metaType();
}

} // namespace db
