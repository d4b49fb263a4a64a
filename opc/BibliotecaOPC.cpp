// The binding of the tag-client library of "Asuan" lines: loading it, resolving its operations,
// and every call under one process-wide lock.
#include "BibliotecaOPC.h"

#include "OpcLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace opc {

namespace {

// Every call into the library, whichever binding and thread it comes from.
QMutex g_trava;

// Names travel in 100-byte buffers: each character's low byte, at most 99 of them.
QByteArray nomeCurto(const QString &nome)
{
    QByteArray bytes;
    // Cut at 99 characters so that the closing NUL still fits in the 100 bytes: a name of 120
    // characters goes out as its first 99.
    const qsizetype n = std::min<qsizetype>(nome.size(), 99);
    bytes.reserve(n);
    // The mask keeps "ç" (U+00E7) as the byte E7, but a character above U+00FF loses its high
    // byte: U+0141 goes out as 41, the letter "A".
    for (qsizetype i = 0; i < n; ++i)
        bytes += char(nome[i].unicode() & 0xff);
    return bytes;
}

// Writes `destino` even when the name is missing, as null, so no pointer from an earlier load
// survives there. The cast checks nothing: the type of `destino` has to match the library's
// function.
template <typename F> bool resolve(QLibrary &biblioteca, const char *nome, F &destino)
{
    destino = reinterpret_cast<F>(biblioteca.resolve(nome));
    return destino != nullptr;
}

} // namespace

QString BibliotecaOPC::nomeArquivo()
{
    return QStringLiteral("libwtclient.so");
}

bool BibliotecaOPC::carrega(const QString &pasta)
{
    // The flag drops first and rises only once the last required name is bound, so each early
    // return below leaves the operations refusing their calls.
    m_carregada = false;
    m_erro.clear();
    const QString dir = pasta.isEmpty() ? QCoreApplication::applicationDirPath() : pasta;
    const QString arquivo = QDir(dir).absoluteFilePath(nomeArquivo());
    // Tested apart from load() so that a missing file gets its own message; the full path goes
    // only to the log.
    if (!QFileInfo(arquivo).isFile()) {
        m_erro = QStringLiteral("Ocorreu uma falha na carga da biblioteca dinâmica \"%1\"!").arg(nomeArquivo());
        qCWarning(lcPlc).noquote() << "tag client library not found:" << arquivo;
        return false;
    }
    m_biblioteca.setFileName(arquivo);
    // Only this file: no search path, no other version of the name.
    m_biblioteca.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    // With all symbols resolved at load, a library that lacks one of its own dependencies fails
    // here and not in the middle of a later call.
    if (!m_biblioteca.load()) {
        m_erro = m_biblioteca.errorString();
        qCWarning(lcPlc).noquote() << "tag client library not loaded:" << m_erro;
        return false;
    }
    const char *faltando = nullptr;
    // After the first miss this does nothing more, so `faltando` names the first missing operation
    // in the order below.
    const auto liga = [&](const char *nome, auto &destino) {
        if (!faltando && !resolve(m_biblioteca, nome, destino))
            faltando = nome;
    };
    liga("ConnectOPC", m_connect);
    liga("AddOPCGroup", m_addGroup);
    liga("NumberOfOPCItems", m_numberOfItems);
    liga("GetOPCItemName", m_getItemName);
    liga("AddOPCItem", m_addItem);
    liga("ReadOPCItem", m_readItem);
    liga("ConvertFileTimeToVBDate", m_convertFileTime);
    liga("WriteOPCItem", m_writeItem);
    liga("RemoveOPCItem", m_removeItem);
    liga("RemoveOPCGroup", m_removeGroup);
    liga("DisconnectOPC", m_disconnect);
    if (faltando) {
        m_erro = QStringLiteral("Cannot resolve symbol \"%1\" in %2").arg(QLatin1String(faltando), arquivo);
        qCWarning(lcPlc).noquote() << "tag client library incomplete:" << m_erro;
        // The pointers bound before the miss now lead into an unloaded library; m_carregada, still
        // false, is what keeps the methods from calling them.
        m_biblioteca.unload();
        return false;
    }
    // Optional: the reasons of failed calls, for the log, and their kinds.
    resolve(m_biblioteca, "GetOPCLastError", m_lastError);
    // The results of these two are ignored on purpose: the null pointer itself tells ultimoErro
    // and tipoUltimoErro that the library has no such function.
    resolve(m_biblioteca, "GetOPCLastErrorKind", m_lastErrorKind);
    m_carregada = true;
    qCInfo(lcPlc).noquote() << "tag client library loaded:" << arquivo;
    return true;
}

int BibliotecaOPC::ConnectOPC(const QString &maquina, const QString &servidor, int bufferizacao)
{
    if (!m_carregada)
        return WTCLIENT_FAILURE;
    QMutexLocker trava(&g_trava);
    // The byte arrays are temporaries that end with this statement. Keeping only their constData()
    // in variables beforehand would hand the library dangling pointers.
    const int r = m_connect(nomeCurto(maquina).constData(), nomeCurto(servidor).constData(), bufferizacao);
    qCDebug(lcPlcWire).noquote() << "ConnectOPC" << servidor << "->" << r;
    return r;
}

int BibliotecaOPC::AddOPCGroup(int conexao, const QString &nome, int *taxa, float *bandaMorta)
{
    if (!m_carregada)
        return WTCLIENT_FAILURE;
    QMutexLocker trava(&g_trava);
    // The rate goes both ways through a 32-bit copy: the library may change it and the caller gets
    // the result. A null `taxa` asks for rate 0 and drops the answer.
    int32_t taxa32 = taxa ? *taxa : 0;
    const int r = m_addGroup(conexao, nomeCurto(nome).constData(), &taxa32, bandaMorta);
    if (taxa)
        *taxa = taxa32;
    qCDebug(lcPlcWire).noquote() << "AddOPCGroup" << conexao << "->" << r;
    return r;
}

int BibliotecaOPC::NumberOfOPCItems(int conexao)
{
    if (!m_carregada)
        return WTCLIENT_FAILURE;
    QMutexLocker trava(&g_trava);
    const int r = m_numberOfItems(conexao);
    qCDebug(lcPlcWire).noquote() << "NumberOfOPCItems" << conexao << "->" << r;
    return r;
}

int BibliotecaOPC::GetOPCItemName(int conexao, int indice, QString &nome)
{
    nome.clear();
    if (!m_carregada)
        return WTCLIENT_FAILURE;
    QMutexLocker trava(&g_trava);
    char buffer[100] = {};
    const int r = m_getItemName(conexao, indice, buffer, sizeof buffer);
    // Any result from 0 up counts as success here, while ReadOPCItem accepts only 0. On failure
    // `nome` stays empty, as cleared above.
    if (r >= 0)
        nome = QString::fromLatin1(buffer);
    return r;
}

int BibliotecaOPC::AddOPCItem(int conexao, int grupo, const QString &nome)
{
    if (!m_carregada)
        return WTCLIENT_FAILURE;
    QMutexLocker trava(&g_trava);
    const int r = m_addItem(conexao, grupo, nomeCurto(nome).constData());
    qCDebug(lcPlcWire).noquote() << "AddOPCItem" << conexao << grupo << nome << "->" << r;
    return r;
}

// `valor` is cleared before anything else and filled only on result 0, so a caller never sees the
// text of an earlier read after a failure.
int BibliotecaOPC::ReadOPCItem(int conexao, int grupo, int item, QString &valor, qint64 *marcaTempo, int *qualidade)
{
    valor.clear();
    if (!m_carregada)
        return WTCLIENT_FAILURE;
    QMutexLocker trava(&g_trava);
    char buffer[64] = {};
    int64_t tempo = 0;
    int32_t q = 0;
    const int r = m_readItem(conexao, grupo, item, buffer, sizeof buffer, &tempo, &q);
    if (r == 0)
        valor = QString::fromLatin1(buffer);
    // Time stamp and quality are handed over after a failed call too, as 0 when the library left
    // them alone. The early return above leaves the caller's variables untouched.
    if (marcaTempo)
        *marcaTempo = tempo;
    if (qualidade)
        *qualidade = q;
    qCDebug(lcPlcWire).noquote() << "ReadOPCItem" << conexao << grupo << item << "->" << r << valor;
    return r;
}

// `data` goes straight to the library and is not written when no library is loaded, so the caller
// gives it a starting value.
int BibliotecaOPC::ConvertFileTimeToVBDate(qint64 marcaTempo, double *data)
{
    if (!m_carregada)
        return WTCLIENT_FAILURE;
    QMutexLocker trava(&g_trava);
    return m_convertFileTime(marcaTempo, data);
}

int BibliotecaOPC::WriteOPCItem(int conexao, int grupo, int item, const QString &valor)
{
    if (!m_carregada)
        return WTCLIENT_FAILURE;
    QMutexLocker trava(&g_trava);
    // Unlike a name, the value is not cut at 99 characters: the whole text is passed, as Latin-1.
    const int r = m_writeItem(conexao, grupo, item, valor.toLatin1().constData(), 0);
    qCDebug(lcPlcWire).noquote() << "WriteOPCItem" << conexao << grupo << item << valor << "->" << r;
    return r;
}

// The binding keeps no list of handles; removing items before their group, and the group before
// its connection, is up to the caller.
int BibliotecaOPC::RemoveOPCItem(int conexao, int grupo, int item)
{
    if (!m_carregada)
        return WTCLIENT_FAILURE;
    QMutexLocker trava(&g_trava);
    return m_removeItem(conexao, grupo, item);
}

int BibliotecaOPC::RemoveOPCGroup(int conexao, int grupo)
{
    if (!m_carregada)
        return WTCLIENT_FAILURE;
    QMutexLocker trava(&g_trava);
    return m_removeGroup(conexao, grupo);
}

int BibliotecaOPC::DisconnectOPC(int conexao)
{
    if (!m_carregada)
        return WTCLIENT_FAILURE;
    QMutexLocker trava(&g_trava);
    const int r = m_disconnect(conexao);
    qCDebug(lcPlcWire).noquote() << "DisconnectOPC" << conexao << "->" << r;
    return r;
}

QString BibliotecaOPC::ultimoErro()
{
    // Without a loaded library the reason is the load failure, so callers can ask here after any
    // refused call.
    if (!m_carregada)
        return m_erro;
    if (!m_lastError)
        return {};
    // The reason is kept per thread by the library; no lock needed to fetch it.
    char buffer[512] = {};
    m_lastError(buffer, sizeof buffer);
    // Reasons are read as UTF-8, whereas item names and values are Latin-1.
    return QString::fromUtf8(buffer);
}

int BibliotecaOPC::tipoUltimoErro()
{
    // Kept per thread by the library, like the reason.
    return m_carregada && m_lastErrorKind ? m_lastErrorKind() : TipoDesconhecido;
}

} // namespace opc
