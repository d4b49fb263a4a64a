#pragma once

// The station's device routines: its private folder and the port settings file kept there,
// opening the scale device and the reader port from the peripheral settings, releasing devices,
// the search for the scale's port and the connection check of a client socket.
#include "AvisoOperador.h"
#include "ParametrizacaoPeriferico.h"
#include "PortaSerial.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

// The routines run on the thread that owns the devices (the user-interface thread); the warnings
// for the operator are appended to `avisos`, in order, for the caller to show.

// Caption of the set-up's own warning dialogs (a plain warning, no caption of the module's).
inline const QString kCaptionAviso = QStringLiteral("Aviso");

// Environment setting that replaces the names the port search tries after the port's own
// (COM1 to COM20 and the system's other serial ports), separated by ";" or ",".
inline constexpr char kVariavelPortasCandidatas[] = "TRUMO_PORTAS_SERIAIS";

// The port settings file, in the station's private folder.
inline const QString kArquivoPortas = QStringLiteral("PORT.INI");

// The station's private folder, ending in "/": the service's state folder ($STATE_DIRECTORY,
// which systemd gives the unit; its first entry), else the user's ($XDG_STATE_HOME, by default
// ~/.local/state) followed by "trumo-estacao". Created with mode 0700 when missing; an existing
// one is closed to others. Refused when it is a symbolic link, not a folder or someone else's:
// then the result is empty and the reason logged and put in *erro.
QString PastaPrivada(QString *erro = nullptr);
// Why a settings file is not used at that name: a symbolic link or anything but a regular file
// is never followed. Empty when the file can be read or written there (also when it is missing).
QString MotivoArquivoRecusado(const QString &caminho);

// True when the device the port name stands for is a terminal that can be opened now.
bool PortaExiste(const QString &nome);

// Which baud rates a port takes from the settings: the scale's table runs from 110 to 256000,
// the reader's from 2400 to 38400; other rates keep the port's current one.
enum class TabelaBaud { Balanca, Leitor };
// Sets a port's line from settings values: data bits 5 to 8 (others keep the current ones), stop
// bits exactly 1, exactly 1.5, otherwise 2; parity and flow control by their settings words.
void ConfiguraLinha(SerialPort &porta, qint32 baud, qint32 dados, double parada, TParidadePeriferico paridade,
    TControleFluxo fluxo, TabelaBaud tabela);

// Opens the scale device from the settings: a serial port (true when it opened) or a client
// socket (connecting in the background; always false, VerificaConexaoSocket confirms it). Any
// other object, nullptr included, is refused with a warning.
bool AbrePortaBalanca(QObject *dispositivo, TParametrizacaoPeriferico p, AvisosOperador &avisos);
// Opens the reader's port and attaches the packet splitter with the reader's start and stop
// texts; true when the port opened.
bool AbrePortaLeitor(QObject *porta, PacketSplitter *pacote, TParametrizacaoPeriferico p, AvisosOperador &avisos);
// Stores a serial port's settings in the folder (blank: the private folder) and file; errors,
// and a file name that is a link, are only logged.
void GravaConfiguracaoPorta(QObject *dispositivo, const QString &pasta, const QString &arquivo);
// Releases a serial port (its settings go to PORT.INI first), a client socket or a server
// socket; devices already closed are left alone.
void FechaPeriferico(QObject *dispositivo);
// Reopens the port under the candidate name and reads up to 31 times, 4 ms apart, until text
// comes; the text, empty when none came or the port could not be opened.
QString TestaPorta(SerialPort *porta, const QString &nome);
// The names the port search tries after the port's own.
QStringList PortasCandidatas();
// When the settings ask for it, finds the port the scale answers on and stores it for the scale
// item when it differs from the configured one; warns when the scale answers nowhere.
void DetectaPortaBalanca(const TParametrizacaoPeriferico &p, SerialPort *porta, AvisosOperador &avisos);
// Records the port as the scale item's port (nothing for a blank name); errors propagate.
void GravaPortaDetectada(const TParametrizacaoPeriferico &p, const QString &porta);
// Gives the socket's connection 600 ms; true when connected, else a warning.
bool VerificaConexaoSocket(QTcpSocket *socket, AvisosOperador &avisos);

// Warning texts.
QString MensagemPortaInexistente(const QString &porta);
QString MensagemSocketNaoAberto(const QString &ip, int porta, const QString &erro);
QString MensagemDispositivoDesconhecido();
inline const QString kMensagemBalancaNaoLocalizada
    = QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na "
                     "Estação de Trabalho!!");
