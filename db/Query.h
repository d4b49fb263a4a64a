#pragma once

// The module's statement object: named binds, prepared statements shared per session, rows read by
// column name.
#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <vector>

namespace db {

// Declared type of a named bind; it decides how the value reaches the server.
enum class ParamType { Unknown, Text, Integer, Real, Date, DateTime };

// A statement with named binds (":name"), run on the session of one alias for the calling
// thread. Bind values stay from one execution to the next until set again, also across a
// change of the text for binds of the same name. An open statement is positioned on its first
// row; fields are read by name without regard to case, and repeated column labels are told
// apart as X, X_1, X_2.
class Query
{
public:
    explicit Query(QString alias = QStringLiteral("Data_Base"));
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    const QString &alias() const { return m_alias; }
    void setAlias(const QString &alias);

    // Off: the statement is planned afresh at each execution, for statements whose best plan
    // depends on the values bound (a prepared statement soon settles on one plan for all).
    void setPrepare(bool prepare) { m_prepare = prepare; }

    void setSql(const QString &text);
    void setSql(const QStringList &lines) { setSql(lines.join(QLatin1Char('\n'))); }
    const QString &sql() const { return m_sql; }

    // Bind names in their order of first appearance in the text.
    QStringList paramNames() const;
    bool hasParam(const QString &name) const;
    void setParam(const QString &name, const QVariant &value, ParamType type);
    void setText(const QString &name, const QString &value) { setParam(name, value, ParamType::Text); }
    void setInteger(const QString &name, qint64 value) { setParam(name, value, ParamType::Integer); }
    void setReal(const QString &name, double value) { setParam(name, value, ParamType::Real); }
    void setDate(const QString &name, const QDate &value) { setParam(name, value, ParamType::Date); }
    void setDateTime(const QString &name, const QDateTime &value) { setParam(name, value, ParamType::DateTime); }
    void setValue(const QString &name, const QVariant &value) { setParam(name, value, ParamType::Unknown); }
    void clearParam(const QString &name);
    QVariant param(const QString &name) const;
    ParamType paramType(const QString &name) const;

    // Runs a statement that returns rows and positions on the first.
    void open();
    // Runs a statement without rows (insert, update, delete, routine call).
    void execSql();
    void close();
    bool isOpen() const { return m_open; }

    bool first();
    bool next();
    // Moves to the row with that 0-based number; false (and at the end) when there is none.
    bool seek(int row);
    int recNo() const { return !m_open ? -1 : m_orfa ? m_linha : m_query.at(); }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return m_rowCount == 0; }
    int recordCount() const { return m_rowCount; }
    int rowsAffected() const { return m_rowsAffected; }

    int fieldCount() const { return m_fieldNames.size(); }
    QString fieldName(int index) const { return m_fieldNames.value(index); }
    bool hasField(const QString &name) const;
    QVariant field(const QString &name) const;
    QVariant field(int index) const;
    QMetaType fieldType(const QString &name) const;
    // The current row (the names and types alone when there is none).
    const QSqlRecord &record() const;

    // The last statement that failed, with its binds written in (for messages).
    const QString &lastStatement() const { return m_lastStatement; }

    // Statements sent by every Query since the process started.
    static quint64 statementCount() { return s_statements.load(std::memory_order_relaxed); }
    // The same for the calling thread's statements only (the station's label thread runs its own
    // meanwhile).
    static quint64 threadStatementCount();

    // Prepared statements are kept per session and shared by every Query that runs the same text
    // there, up to this many; the least recently used one is released to make room.
    static int maxPreparedPerSession();
    // How many the calling thread holds on db's session.
    static int preparedOnSession(const QSqlDatabase &db);
    // The session is closing or gone: forget what was prepared on it (calling thread's sessions).
    static void forgetSession(const QString &connectionName);
    // The session is about to close (on its own thread, before its driver goes): every statement
    // that ran there lets go of its result and keeps the row it stands on, which stays readable
    // (field(), record()) while the rows beyond it are gone; its next execution runs on whatever
    // session the alias gives then.
    static void sessionEnding(const QString &connectionName);

private:
    struct Param
    {
        QString name;
        QVariant value;
        ParamType type = ParamType::Unknown;
    };
    struct Piece
    {
        int start;
        int length;
        int param;
    };

    struct Bound
    {
        ParamType type = ParamType::Unknown;
        bool isNull = true;
        QString text;
    };

    void parse();
    int indexOf(const QString &name) const;
    QString render(const QSqlDatabase &db) const;
    Bound bound(const Param &p) const;
    static QString cast(ParamType type);
    QString literal(const QSqlDatabase &db, const Param &p) const;
    QString preparedText(std::vector<Bound> &valores) const;
    QString preparedName(QSqlDatabase &db, const QString &text);
    static QString argument(const QSqlDatabase &db, const Bound &b);
    bool preparable() const;
    static bool kindPreparable(const QString &sql);
    void colunas();
    void run(bool expectRows);
    void loadRecord();
    int fieldIndex(const QString &name) const;
    void registraSessao(const QString &connectionName);
    void largaResultado();

    QString m_alias;
    QString m_sql;
    std::vector<Param> m_params;
    std::vector<Piece> m_pieces;
    QSqlQuery m_query;
    mutable QSqlRecord m_record;
    mutable bool m_registroAtual = true; // m_record holds the current row
    int m_linha = -1; // the current row of the result
    QStringList m_fieldNames;
    QHash<QString, int> m_fieldIndex;
    // The columns of the last result, kept from one execution to the next while they are the same.
    QSqlRecord m_cabecalho;
    QStringList m_nomes;
    QHash<QString, int> m_indice;
    QByteArrayList m_colunas;
    QList<unsigned int> m_tipos;
    // The prepared form of the text for the bind types it was made for.
    mutable QString m_textoPreparado;
    mutable std::vector<ParamType> m_tiposPreparados;
    bool m_preparavel = false;
    QString m_lastStatement;
    bool m_prepareRefused = false;
    bool m_prepare = true;
    class QThread *m_queryThread = nullptr; // the thread m_query was used on
    QString m_sessao; // the connection m_query belongs to
    // Its session ended: the current row's values, kept when the result went.
    bool m_orfa = false;
    QVariantList m_linhaGuardada;
    bool m_open = false;
    bool m_eof = true;
    int m_rowCount = 0;
    int m_rowsAffected = 0;

    static std::atomic<quint64> s_statements;
};

} // namespace db
