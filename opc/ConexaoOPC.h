#pragma once

// The tag handshake of an "Asuan" line with its PLC, and what the caller does about each step's
// outcome.
#include "BibliotecaOPC.h"
#include "Rejeicao.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <array>
#include <chrono>
#include <functional>

namespace opc {

// What the caller (the reading thread's creation, its cycle, the window) does about the outcome
// of a tag step. The unit itself shows no dialog and writes no record.
enum class Acao {
    // Done, or nothing to do.
    Nenhuma,
    // vERRO := erro; the window's vErroThread := true and vReiniciaThread := false.
    Erro,
    // As Erro, then a creation error record with vERRO.
    ErroComRegistro,
    // A warning box (caption ".:: Advertência ::.", text erro), the window's stop action, then
    // as Erro.
    AvisoEParada,
    // The connection step: the server is well named but nobody answers there (the connection
    // refused, no reply, no route). The station starts without it and waits for it as for a PLC
    // that dropped (Reconecta); the items are remembered for that connection. Nothing for the
    // records; log motivo.
    ServidorAusente,
    // GetValue: vERRO := erro; the cycle rejects the turn as it does any box error.
    ErroDaCaixa,
    // A flag write that did not reach the PLC: nothing for the station's records; log motivo.
    Falha,
};

struct Resultado
{
    Acao acao = Acao::Nenhuma;
    // The refusal for vERRO, from the error table (empty for Nenhuma, ServidorAusente and Falha).
    trumo::TRejeicao erro;
    // Why, for the monitor and the log (the library's reason when it gives one).
    QString motivo;

    bool ok() const { return acao == Acao::Nenhuma; }
};

// One poll of the PLC.
struct Leitura
{
    // The reading string; empty when the PLC has no box (or on an error before any data).
    QString texto;
    // ErroDaCaixa with ERROR_9996 (flag not read) or ERROR_9997 (data not read; texto holds
    // the characters read before the failure, which the cycle records and never registers).
    Resultado resultado;
    // The connection was closed by DesconectarThread during or before the poll: the turn is
    // over and there is nothing to record.
    bool desconectada = false;
    // A call into the library failed (the PLC did not answer, or the connection is lost), as
    // opposed to data that were read and are not a box's: the caller may connect again.
    bool chamadaFalhou = false;
};

// The tag handshake of an "Asuan" line with its PLC: the library binding, the connection and
// group, the 34 items (station flag in slot 98, PLC flag in slot 99, the reading string's
// characters in slots 0 to 31), the flag writes, the poll, and the disconnection.
//
// Threads: set-up, flag writes and disconnection run on the user-interface thread, polls on the
// reading thread; every operation may be called from any thread. Calls into the library are
// serialised process-wide by the binding. The monitor receives the station's monitor lines on
// the thread that runs the operation, never while the unit holds a lock.
class TConexaoOPC
{
public:
    using Monitor = std::function<void(const QString &)>;

    static constexpr int QtdeTagLeitura = 31;
    static constexpr int SlotEscrita = 98;
    static constexpr int SlotIdentificador = 99;
    // Between two polls that found no box: a raised flag is seen within 25 ms, at 40 requests
    // per idle second (bench_plc).
    static constexpr std::chrono::milliseconds IntervaloLeitura {25};

    explicit TConexaoOPC(Monitor monitor = {});
    // Disconnects when still connected.
    ~TConexaoOPC();
    TConexaoOPC(const TConexaoOPC &) = delete;
    TConexaoOPC &operator=(const TConexaoOPC &) = delete;

    // Loads the tag-client library from `pasta` (empty: the host executable's folder).
    // Failure: ErroComRegistro with ERROR_9994 and the load failure's text as motivo; every
    // later operation then fails as a failed call.
    Resultado CarregaBiblioteca(const QString &pasta = QString());

    // Connection and group on the server "host:port". A connection handle of -1:
    // ServidorAusente when the library says that nobody answers at a well-formed address,
    // otherwise (no server named, a name that is not an address, a library that does not tell)
    // AvisoEParada with ERROR_9995. Library not loaded, or no group: Erro with ERROR_9995 (no
    // warning).
    Resultado ConectaServidorOPC(const QString &servidor);

    // Adds the item `nome` for `slot` (0-31, 98, 99). Failure: ErroComRegistro with ERROR_9996.
    // Without a connection nothing is added and nothing is reported: the name is remembered,
    // and Reconecta adds it.
    Resultado AdicionaItemOPC(const QString &nome, int slot);

    // The creation's item step: TagWrite as slot 98, TagIdent as slot 99, then TagRead + "[n]"
    // as slot n for n = 0 to 31. `registraErro` runs for every failed item (write its error
    // record); when it throws for a data item, the result is ErroComRegistro with ERROR_9993
    // and no further data item is added (for slots 98 and 99 the exception goes on to the
    // caller). Otherwise Nenhuma, also when items failed: each was reported through
    // `registraErro`.
    Resultado AdicionaItensOPC(const QString &TagWrite, const QString &TagIdent, const QString &TagRead,
        const std::function<void(const Resultado &)> &registraErro);

    // Writes `valor` to the item of `slot` (the station writes only slot 98: "1" ready, "0"
    // busy or stopped). Falha when the write fails or the library is not loaded; Nenhuma
    // without a connection (after a failed connection, or after DesconectarThread).
    Resultado EscreveItemOPC(const QString &nome, int slot, const QString &valor);

    // Reads one slot: its text into `texto` (also kept as myitemdata(slot)), the time stamp
    // and quality into mytimestamp and myquality. False when the read failed.
    bool LeItemOPC(int slot, QString &texto, QString *motivo = nullptr);

    // The OPC path of GetValue: reads the PLC flag and, when it is "1", the 32 characters,
    // with every monitor line of the station. Does not wait; see AguardaIntervalo.
    Leitura GetValue();

    // Removes the items and the group and disconnects; afterwards myconnectionhandle is -1.
    // Idempotent. A poll running meanwhile ends as `desconectada`.
    void DesconectarThread();

    // Connects again to the last server and adds every item named so far (new handles), after
    // the connection was lost or when the first one never came (ServidorAusente). Not part of
    // the station's own steps: for a caller that chooses to recover instead of stopping. False
    // with `motivo` when the server or an item fails.
    bool Reconecta(QString *motivo = nullptr);

    // Waits `intervalo` (one polling interval), ending early at Acorda() or at once after
    // DesconectarThread.
    void AguardaIntervalo(std::chrono::milliseconds intervalo = IntervaloLeitura);
    void Acorda();

    // The handshake's fields, for inspection (copies, safe from any thread).
    bool bibliotecaCarregada() const;
    int myconnectionhandle() const;
    int mygrouphandle() const;
    int mynumselecteditems() const;
    int myitemhandle(int slot) const;
    QString myitemdata(int slot) const;
    double mytimestamp() const;
    int myquality() const;
    // The names the server listed at the connection (at most 100).
    QStringList itensServidor() const;

    BibliotecaOPC &biblioteca() { return m_biblioteca; }

private:
    struct Estado
    {
        int myconnectionhandle = -1;
        int mygrouphandle = 0;
        int mynumselecteditems = 0;
        std::array<int, 100> myitemhandle {};
        std::array<QString, 100> myitemdata {};
        std::array<QString, 100> nomes {};
        double mytimestamp = 0;
        int myquality = 0;
        QStringList itensServidor;
        QString servidor;
        bool desconectadaPelaParada = false;
        quint64 paradas = 0;
    };

    static bool slotValido(int slot);
    void monitora(const QString &texto) const;
    QString motivoDaBiblioteca(const QString &operacao);
    bool desconectada() const;
    void desconecta(bool pelaParada);

    BibliotecaOPC m_biblioteca;
    Monitor m_monitor;
    mutable QMutex m_trava;
    Estado m_estado;

    QMutex m_esperaTrava;
    QWaitCondition m_espera;
    quint64 m_despertares = 0;
};

} // namespace opc
