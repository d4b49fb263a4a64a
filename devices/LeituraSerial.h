#pragma once

// The serial line's reading: the label reader and the scale (serial or network) as the window's
// devices, their set-up from the workstation's settings, and each box's code and weight.
#include "AvisoOperador.h"
#include "MessageQueue.h"
#include "ParametrizacaoPeriferico.h"
#include "PortaSerial.h"
#include "Rejeicao.h"
#include "RotinaBalanca.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// A weight text in kilograms (regional format) as the reading string's grams, without the "g"
// (12,5 gives 12500; 12,3456 gives 12345,6); empty when it is not a number.
QString PesoEmGramas(const QString &pesoKg);

// The reading a reader packet of the wrong length stands for: 29 zeros and "g".
inline const QString kLeituraPlaceholder = QStringLiteral("00000000000000000000000000000g");

// The serial path's devices under the window's component names, and what their events leave
// for the reading thread. The station window creates one and owns it for its whole life; it
// lives on the user-interface thread, and only its queues are touched from the reading thread.
class DispositivosSerial : public QObject
{
    Q_OBJECT
public:
    explicit DispositivosSerial(QObject *parent = nullptr);

    SerialPort *const ComPortLeitor;
    PacketSplitter *const DataPacketLeitor;
    SerialPort *const ComPortBalanca;
    PacketSplitter *const DataPacketBalanca;
    ClientSocket *const ssClientBalanca;

    // Every reader packet, trimmed, in arrival order (blank ones carry no code and are dropped).
    MessageQueue vRetornoComPortLeitor;
    // Every scale packet, trimmed: a weighing takes the last one of its box.
    MessageQueue vRetornoComPortBalanca;
    // Every text the network scale sent, as received.
    MessageQueue vRetornossClientBalanca;

    // Wakes every wait on the queues (a stop request).
    void Acorda();
    // Hands the device routines' warnings to the window, in order.
    void Avisa(const AvisosOperador &avisos);

    // A scale port of the workstation's list, reported like the window's own devices.
    SerialPort *NovaPortaBalanca();
    ClientSocket *NovoSocketBalanca();

signals:
    // A device is missing (its text says which and where) or back (an empty text); by key:
    // "leitor", "balanca".
    void alerta(const QString &chave, const QString &texto);
    // A line for the station's monitor.
    void aviso(const QString &texto);
    // A warning for the operator's dialog: the window shows it (at once when emitted on its
    // thread, queued from the reading thread).
    void avisoOperador(const QString &titulo, const QString &texto);

public:
    // Device events.
    void acompanha(SerialPort *porta, const QString &chave, const QString &perdido, const QString &devolvido);
    void acompanha(ClientSocket *socket, const QString &chave);
    void DataPacketLeitorPacket(const QString &pacote);
    void DataPacketBalancaPacket(const QString &pacote);
    void ssClientBalancaRead();
};

// What the station found of a label's pre-label and its line, before the box is weighed.
struct LinhaDaEtiqueta
{
    // The box's refusal (empty: none): no pre-label, or no line.
    trumo::TRejeicao vERRO;
    // The pre-label's id as text (the box number of an "Aplipack" reading), when it was found.
    QString idPreEtiqueta;
    // The pre-label's line, when the pre-label was found.
    std::optional<int> vLinhaProducao;
    // The line's imprime_etiqueta_erro, when the line was found.
    std::optional<int> vImprimiEtiquetaErro;
    // The line's weighing time, ms, when the line was found.
    int timeoutPesagem = 0;
};

// What GetValue's serial path leaves for the reading thread: what the station found of the
// label, and the reading. Its refusal may also be the reading's own: a packet of the wrong length
// (ERROR_0019, with the packet as its cause), no box number, no weight.
struct ResultadoLeitura : LinhaDaEtiqueta
{
    // The reading string: the reader's 25 characters and, once weighed, the grams and "g";
    // the placeholder for a packet of the wrong length; empty when the thread was asked to stop.
    QString leitura;
};

// What the reading thread lends to the serial path while it reads a box (reading thread only).
// Reading touches no database: the label's pre-label and line are the station's to find.
struct CicloLeitura
{
    // The thread was asked to stop.
    std::function<bool()> pararPedido;
    // The pre-label the label names and its line.
    std::function<LinhaDaEtiqueta(double idPreEtiqueta)> resolve;
    // The box is about to be weighed (the window hears that a box is in hand).
    std::function<void()> pesagemIniciada;
};

// The serial path of a reading thread: the label reader and the scale (serial or TCP), their
// set-up from the workstation's peripheral settings, and the reading of each box's code and
// weight. The thread owns one; the devices are the window's (DispositivosSerial), except the
// scale list, which lives as long as this object. Set-up and release run on the user-interface
// thread; GetValue, LeituraGenerica and ZeraLeituras on the reading thread.
class LeituraSerial
{
public:
    explicit LeituraSerial(DispositivosSerial &dispositivos);
    ~LeituraSerial();
    LeituraSerial(const LeituraSerial &) = delete;
    LeituraSerial &operator=(const LeituraSerial &) = delete;

    // --- Set-up (user-interface thread, while the thread object is created) ---
    // Prepares the reader, the scale list and the scale; false when the start is refused (no
    // default scale item, or a workstation without serial port): the warning has been shown and
    // the thread must not start. Database errors propagate.
    bool VerificarPerifericos(int codigoEmpresa, const QString &nomeEstacao);
    void CriaListaBalanca(int codigoEmpresa, const QString &nomeEstacao);
    // The scale device at that 0-based position of the list; nullptr when there is none.
    QObject *BalancaPorIndice(int indice) const;
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalancaGenerica();
    // Opens the scale of the default item (the first row of Q_Balanca).
    void SetarConfiguracaoBalanca();
    // The station's stop: no more decoding, the reader and the scale released.
    void DesconectarThread();

    // --- The cycle (reading thread) ---
    // At the start of every box: forgets what the scale sent for the previous box.
    void ZeraLeituras();
    // Waits for the next box's reader packet, has the station find its pre-label and line, and
    // weighs it.
    ResultadoLeitura GetValue(const CicloLeitura &ciclo);
    // The label packet of the box in hand (its reading so far, before any weight).
    const QString &pacoteEmMaos() const { return m_pacoteEmMaos; }
    // Decodes one scale packet while a weighing is on; the weight as regional text, or empty.
    QString LeituraGenerica(const QString &pacote);
    // The end of the cycle: the reader, the scale and the scale socket released on their own
    // thread (queued; the reading thread does not wait).
    void FechaPerifericos();
    // A stop request: wakes the waits.
    void Acorda();

    // Devices (the window's, or the scale list's).
    QPointer<SerialPort> ComPortLeitor;
    QPointer<PacketSplitter> DataPacketLeitor;
    QPointer<SerialPort> ComPortBalanca;
    QPointer<PacketSplitter> DataPacketBalanca;
    QPointer<ClientSocket> ssClientBalanca;
    TBalanca objBalanca;
    // One serial port or client socket per scale port of the workstation; empty until built.
    std::vector<QPointer<QObject>> FListaDeBalanca;
    bool listaCriada = false;
    TParametrizacaoPeriferico parametroPeriferico;
    bool parametrizado = false;
    std::atomic<bool> pesagemAtiva {false};
    int vLimite = 0;
    double Peso_Gravar = 0;

private:
    QString Pesa();
    QString PesoDaBalancaSerial(std::optional<DeviceMessage> chegou, QString &ultimoPacote, bool &pesoDaCaixa);
    QString PesoDaBalancaRede(std::optional<DeviceMessage> chegou, QString &quadro, bool &pesoDaCaixa);
    QString Decodifica(const QString &pacote, bool &pesoDaCaixa);
    void LimpaBuffers();

    // The next reader packet, in order.
    QString ProximoPacote(const CicloLeitura &ciclo);
    // At the end of a box's reading: drops the packets that re-read its label meanwhile.
    void DescartaReleituras();

    DispositivosSerial &m_dispositivos;
    // The label of the box taken last, and the packets taken from the queue not yet used.
    QString m_pacoteEmMaos;
    std::deque<QString> m_pacotesRecebidos;
    int m_indiceBalanca = 0;
    QVariant m_itemBalanca;
};
