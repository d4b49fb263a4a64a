#pragma once

// A workstation's peripheral settings (scale, readers, classification equipment, printer ports)
// and their loader.
#include <QString>
#include <QVariant>
#include <QtGlobal>

// Parity and flow control of a peripheral's serial line, as the settings name them.
enum TParidadePeriferico : quint8 { ppNenhum, ppPar, ppImpar, ppMarca, ppEspaco };
enum TControleFluxo : quint8 { cfNenhum, cfHardware, cfSoftware };

// The peripheral settings of one workstation and scale item: the scale (port or TCP address,
// line parameters, frame layout, stabilisation), the three readers, the classification
// equipment and the printer ports. A plain value; the host's other modules share it, so the
// loader fills every field, also those the station does not use.
struct TParametrizacaoPeriferico
{
    bool Parametrizado = false;
    bool ArmazenaBuffer = false;
    QString Balanca;
    QString TipoRotinaBalanca;
    QString PortaComunicacao;
    qint32 TempoEspera = 0;
    QString CaracterEstab;
    QString CaracterOsc;
    QString MascaraStringPeso;
    qint32 UtilizaEstabilizacaoBalanca = 1;
    qint32 UtilizaEstabilizacaoBalancao = 1;
    qint32 TamanhoBuffer = 0;
    qint32 TamanhoString = 0;
    qint32 NumeroDecimais = 0;
    qint32 CaracterInicio = 0;
    qint32 CaracterFim = 0;
    qint32 PosicoesInicioPeso = 0;
    qint32 PosicoesInicioEstab = 0;
    qint32 QuantidadeVerificacaoPeso = 0;
    double VariacaoVerificacaoPeso = 0;
    qint32 BitsSegundos = 0;
    qint32 BitsDados = 0;
    double BitsParada = 0;
    TParidadePeriferico Paridade = ppNenhum;
    TControleFluxo ControleFluxo = cfNenhum;
    qint32 IntervaloPeso = 0;
    QString PortaComunicacaoLeitor;
    QString TipoLeitor;
    QString StringInicioLeitor;
    QString StringFimLeitor;
    qint32 BitsSegundosLeitor = 0;
    qint32 BitsDadosLeitor = 0;
    double BitsParadaLeitor = 0;
    TParidadePeriferico ParidadeLeitor = ppNenhum;
    TControleFluxo ControleFluxoLeitor = cfNenhum;
    qint32 EnviarFeedBackLeitorSerial = 0;
    qint32 FormaEnvioPeso = 0;
    qint32 PosicaoInicioIndicadorPesagem = 0;
    qint32 TamanhoIndicadorPesagem = 0;
    qint32 AtivaLeitor2 = 0;
    QString PortaComunicacaoLeitor2;
    QString TipoLeitor2;
    QString StringInicioLeitor2;
    QString StringFimLeitor2;
    qint32 BitsSegundosLeitor2 = 0;
    qint32 BitsDadosLeitor2 = 0;
    double BitsParadaLeitor2 = 0;
    TParidadePeriferico ParidadeLeitor2 = ppNenhum;
    TControleFluxo ControleFluxoLeitor2 = cfNenhum;
    qint32 EnviarFeedBackLeitorSerial2 = 0;
    QString PortaComunicacaoLeitorPH;
    QString TipoLeitorPH;
    qint32 BitsSegundosLeitorPH = 0;
    qint32 BitsDadosLeitorPH = 0;
    double BitsParadaLeitorPH = 0;
    TParidadePeriferico ParidadeLeitorPH = ppNenhum;
    TControleFluxo ControleFluxoLeitorPH = cfNenhum;
    qint32 TerminalPossuiLeitorPH = 0;
    QString StringInicioLeitorPH;
    QString StringFimLeitorPH;
    qint32 TamanhoMedicaoPH = 0;
    qint32 PosicaoInicioMedicaoPH = 0;
    qint32 NumeroDecimaisMedicaoPH = 0;
    bool UsaSpoolImpressaoEtiqueta = false;
    qint32 TerminalSemPortaSerial = 0;
    qint32 utilizaRFID = 0;
    bool EquipClasConfirmacaoAuto = false;
    QString EquipClasCarcIniStr;
    QString EquipClasCarcFimStr;
    QString EquipClasPortaComunicacao;
    qint32 EquipClasBitsSegundos = 0;
    qint32 EquipClasBitsDados = 0;
    double EquipClasBitsParada = 0;
    TParidadePeriferico EquipClasParidade = ppNenhum;
    TControleFluxo EquipClasControleFluxo = cfNenhum;
    qint16 PosicaoInicialToucinho = 0;
    qint16 TamanhoToucinho = 0;
    qint16 PosicaoInicialLombo = 0;
    qint16 TamanhoLombo = 0;
    qint16 PosicaoCarneMagra = 0;
    qint16 TamanhoCarneMagra = 0;
    qint16 ComandoLeituraPrix = 0;
    qint16 protocoloBalancaPrix = 0;
    qint16 trocarProdBalancaZerada = 0;
    qint16 protocoloCapturaPeso = 0;
    QString portaImpressora1;
    QString portaImpressora2;
    QString balancaComunicacao;
    QString balancaIP;
    qint16 balancaIpPorta = 0;
    qint16 terminalDIF = 0;
    qint16 detectar_porta_serial = 0;
    QVariant id_parametro_balanca_item = 0.0;
    QVariant id_parametro_balanca = 0.0;
};

// The parity a settings word names: NENHUM, PAR, ÍMPAR, MARCA; any other text (an empty one
// included) is space parity.
TParidadePeriferico ParidadePorNome(const QString &palavra);
// NENHUM, HARDWARE or SOFTWARE; false (and the caller's value kept) for any other text.
bool ControleFluxoPorNome(const QString &palavra, TControleFluxo &controle);

// The settings of the workstation for the company and scale item (0: the default item, or the
// workstation row alone when it has no items). Parametrizado stays false when there is no such
// row. Runs on the calling thread's session of Data_Base; database errors propagate.
TParametrizacaoPeriferico BuscaParametrizacaoPeriferico(int codigoEmpresa, const QString &nomeEstacao, int itemBalanca);
