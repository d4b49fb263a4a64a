#pragma once

// The binding of the tag-client library (libwtclient.so) of "Asuan" lines, loaded at run time.
#include "wtclient.h"

#include <QByteArray>
#include <QLibrary>
#include <QString>

namespace opc {

// The tag-client library of "Asuan" lines, loaded at run time by file name from one folder (the
// host executable's, normally) and bound to its eleven operations by name. Every call into the
// library, from any binding and any thread, takes one process-wide lock: the library is called
// from the user-interface thread and from the reading thread. Before a successful load, or
// after a failed one, every operation fails as a failed call (-1) without touching anything.
class BibliotecaOPC
{
public:
    // The file looked for: "libwtclient.so".
    static QString nomeArquivo();

    BibliotecaOPC() = default;
    BibliotecaOPC(const BibliotecaOPC &) = delete;
    BibliotecaOPC &operator=(const BibliotecaOPC &) = delete;

    // Loads the library from `pasta` (empty: the host executable's folder) and resolves the
    // eleven operations. False with erro() set: a missing file gives "Ocorreu uma falha na carga
    // da biblioteca dinâmica "libwtclient.so"!"; a file that does not load, or lacks an
    // operation, gives the system's message.
    bool carrega(const QString &pasta = QString());
    bool carregada() const { return m_carregada; }
    QString erro() const { return m_erro; }
    QString caminho() const { return m_biblioteca.fileName(); }

    // The library's operations (wtclient.h). Names are single-byte texts: each character's low
    // byte, as the library expects; values come back as Latin-1 text.
    int ConnectOPC(const QString &maquina, const QString &servidor, int bufferizacao);
    int AddOPCGroup(int conexao, const QString &nome, int *taxa, float *bandaMorta);
    int NumberOfOPCItems(int conexao);
    int GetOPCItemName(int conexao, int indice, QString &nome);
    int AddOPCItem(int conexao, int grupo, const QString &nome);
    int ReadOPCItem(int conexao, int grupo, int item, QString &valor, qint64 *marcaTempo, int *qualidade);
    int ConvertFileTimeToVBDate(qint64 marcaTempo, double *data);
    int WriteOPCItem(int conexao, int grupo, int item, const QString &valor);
    int RemoveOPCItem(int conexao, int grupo, int item);
    int RemoveOPCGroup(int conexao, int grupo);
    int DisconnectOPC(int conexao);

    // Why the calling thread's last call failed, when the library tells (else empty).
    QString ultimoErro();
    // The kind of that failure (WTCLIENT_ERROR_*); TipoDesconhecido when the library does not
    // tell kinds apart.
    static constexpr int TipoDesconhecido = -1;
    int tipoUltimoErro();

private:
    QLibrary m_biblioteca;
    bool m_carregada = false;
    QString m_erro;

    ConnectOPC_t m_connect = nullptr;
    AddOPCGroup_t m_addGroup = nullptr;
    NumberOfOPCItems_t m_numberOfItems = nullptr;
    GetOPCItemName_t m_getItemName = nullptr;
    AddOPCItem_t m_addItem = nullptr;
    ReadOPCItem_t m_readItem = nullptr;
    ConvertFileTimeToVBDate_t m_convertFileTime = nullptr;
    WriteOPCItem_t m_writeItem = nullptr;
    RemoveOPCItem_t m_removeItem = nullptr;
    RemoveOPCGroup_t m_removeGroup = nullptr;
    DisconnectOPC_t m_disconnect = nullptr;
    GetOPCLastError_t m_lastError = nullptr;
    GetOPCLastErrorKind_t m_lastErrorKind = nullptr;
};

} // namespace opc
