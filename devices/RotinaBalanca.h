#pragma once

// Scale frames decoded into a weight and a stability flag by the scale item's settings.
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The characters "0" to "9" of the text, in order; every other character dropped.
QString SomenteNumeros(const QString &texto);

// Turns scale frames into a weight in kilograms and a stability flag, by the frame layout and
// stabilisation rules of the scale item, and assembles fixed-length frames out of the chunks a
// TCP scale delivers. Keeps the previous frame's weight and stability, the count of equal
// readings and the assembly buffer from one call to the next; nothing resets them between boxes.
// Plain code: no widgets, no database, no events.
class TBalanca
{
public:
    TBalanca() = default;

    // Decodes one frame: Peso, PesoEstavel, StringProcessada and the history.
    void processarString(const QString &quadro);
    // Appends a chunk received from a TCP scale; when a whole frame that follows the start
    // character is buffered, saida becomes that frame (without its start character); saida
    // becomes empty when no frame can be cut, and is left as it was while too little is
    // buffered. Returns true when saida received a frame.
    bool geraStringLeitura(const QString &pedaco, QString &saida);

    qint16 PosicaoCaracterEstabilizacao() const { return FPosicaoCaracterEstabilizacao; }
    void setPosicaoCaracterEstabilizacao(qint16 v) { FPosicaoCaracterEstabilizacao = v; }
    const QString &CaracterPesoEstavel() const { return FCaracterPesoEstavel; }
    void setCaracterPesoEstavel(const QString &v) { FCaracterPesoEstavel = v; }
    qint16 PosicaoInicioPeso() const { return FPosicaoInicioPeso; }
    void setPosicaoInicioPeso(qint16 v) { FPosicaoInicioPeso = v; }
    qint16 TamanhoPeso() const { return FTamanhoPeso; }
    void setTamanhoPeso(qint16 v) { FTamanhoPeso = v; }
    qint16 CasasDecimaisPeso() const { return FCasasDecimaisPeso; }
    void setCasasDecimaisPeso(qint16 v) { FCasasDecimaisPeso = v; }
    qint16 UtilizaEstabilizacaoBalanca() const { return FUtilizaEstabilizacaoBalanca; }
    void setUtilizaEstabilizacaoBalanca(qint16 v) { FUtilizaEstabilizacaoBalanca = v; }
    qint16 QuantidadeVerificacoesPeso() const { return FQuantidadeVerificacoesPeso; }
    void setQuantidadeVerificacoesPeso(qint16 v) { FQuantidadeVerificacoesPeso = v; }
    long double Peso() const { return FPeso; }
    bool PesoEstavel() const { return FPesoEstavel; }
    bool StringProcessada() const { return FStringProcessada; }
    void setStringProcessada(bool v) { FStringProcessada = v; }
    bool UtilizaProtocoloPrt1() const { return FUtilizaProtocoloPrt1; }
    void setUtilizaProtocoloPrt1(bool v) { FUtilizaProtocoloPrt1 = v; }
    qint16 ProtocoloCapturaPeso() const { return FProtocoloCapturaPeso; }
    void setProtocoloCapturaPeso(qint16 v) { FProtocoloCapturaPeso = v; }
    qint32 CaracterInicioString() const { return FCaracterInicioString; }
    void setCaracterInicioString(qint32 v) { FCaracterInicioString = v; }
    const QDateTime &UltimaLeituraBalanca() const { return FUltimaLeituraBalanca; }
    void setUltimaLeituraBalanca(const QDateTime &v) { FUltimaLeituraBalanca = v; }
    qint16 TamanhoBuffer() const { return FTamanhoBuffer; }
    void setTamanhoBuffer(qint16 v) { FTamanhoBuffer = v; }
    qint16 FormaEnvioPeso() const { return FFormaEnvioPeso; }
    void setFormaEnvioPeso(qint16 v) { FFormaEnvioPeso = v; }
    qint16 PosicaoInicioIndicadorPesagem() const { return FPosicaoInicioIndicadorPesagem; }
    void setPosicaoInicioIndicadorPesagem(qint16 v) { FPosicaoInicioIndicadorPesagem = v; }
    qint16 TamanhoIndicadorPesagem() const { return FTamanhoIndicadorPesagem; }
    void setTamanhoIndicadorPesagem(qint16 v) { FTamanhoIndicadorPesagem = v; }

    // True when the last frame decoded gave its own weight; false when Peso is the previous
    // frame's (a rejected frame or weight field). The weighing uses it so that a box whose
    // frames never held a readable weight does not take the weight of an earlier box.
    bool PesoDoQuadro() const { return m_pesoDoQuadro; }

    // Public fields.
    qint32 QuantidadeVezesPesoVerificado = 0;
    qint32 QuantidadeChecagemPeso = 0;
    long double vSeqPesagemAnterior = 0;

private:
    long double lerPeso(const QString &quadro);
    QString lerCaracterEstabilizacao(const QString &quadro) const;
    long double fatorDecimais() const;

    qint16 FPosicaoCaracterEstabilizacao = 0;
    QString FCaracterPesoEstavel;
    qint16 FPosicaoInicioPeso = 0;
    qint16 FTamanhoPeso = 0;
    qint16 FCasasDecimaisPeso = 0;
    qint16 FUtilizaEstabilizacaoBalanca = 0;
    qint16 FQuantidadeVerificacoesPeso = 0;
    long double FPesoAnterior = 0;
    long double FPesoAnteriorChecagem = 0;
    long double FPeso = 0;
    bool FPesoEstavel = false;
    bool FStringProcessada = false;
    bool FPesoEstavelAnterior = false;
    bool FUtilizaProtocoloPrt1 = false;
    qint16 FProtocoloCapturaPeso = 0;
    QString FStringSerial;
    qint32 FCaracterInicioString = 0;
    QDateTime FUltimaLeituraBalanca;
    qint16 FTamanhoBuffer = 0;
    qint16 FFormaEnvioPeso = 0;
    qint16 FPosicaoInicioIndicadorPesagem = 0;
    qint16 FTamanhoIndicadorPesagem = 0;

    bool m_pesoDoQuadro = false;
};
