#pragma once

// The line's devices of one station window, lent to each reading thread.
#include "ControllerClient.h"
#include "ControllerServer.h"
#include "LeituraSerial.h"
#include "MessageQueue.h"
#include "StationDevices.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

// The line's devices of one station: the serial reader and scale, and the line controller's
// connection (the client to an "Aplipack" host, or the server a "Torfresma" host connects to).
// They live on the window's thread and outlive each reading thread, which borrows them through
// StationDevices. What goes wrong with them is said through the signals; the window shows it.
class DispositivosEstacao : public QObject, public StationDevices
{
    Q_OBJECT
public:
    // The address the controller server ("Torfresma") listens on: every address unless
    // TRUMO_CONTROLLER_LISTEN (an IPv4 or IPv6 address; the host's "listen" setting) says one.
    static QHostAddress enderecoEscuta();

    explicit DispositivosEstacao(QObject *parent = nullptr);

    // StationDevices, for the reading thread.
    void openController(
        Controller controller, const QString &host, const QVariant &port, const FramerFactory &framer) override;
    DispositivosSerial &serialDevices() override { return *dispositivosSerial; }
    MessageQueue &controllerMessages(Controller controller) override;
    void replyToController(quint64 connection, const QByteArray &data) override;
    void releaseDevices() override;
    void wakeWaiters() override;

    // The stop: no new controller connection or message is taken, and the client is closed. The
    // server's connections stay until the running thread has written its last reply and ends.
    void ParaDeEscutar();
    void LiberaDispositivosNaParada();
    // Releases every device now, unless a recycle keeps the controller's connections.
    void FechaDispositivos();
    // A recycle hands the controller's connections and queued messages to the next thread.
    void setReciclando(bool reciclando) { m_reciclando = reciclando; }
    bool reciclando() const { return m_reciclando; }
    // Gives the controller's connections up to ms to write their last reply before they go.
    void AguardaRespostasFinais(int ms);

    DispositivosSerial *dispositivosSerial;
    ControllerClient *ssClientAutomatizacao;
    ControllerServer *ssServerAutomatizacao;
    // Whole messages of the line controller, in arrival order, for the reading thread.
    MessageQueue vRetornossClientAutomatizacao;
    MessageQueue vRetornossServerAutomatizacao;

signals:
    // A device cannot be used (a port gone, a controller away or refused), by key; an empty text
    // says it is back.
    void alerta(const QString &chave, const QString &texto);
    // A line for the station's monitor.
    void aviso(const QString &texto);
    // A warning for the operator's dialog.
    void avisoOperador(const QString &titulo, const QString &texto);

private:
    void AbreClienteAutomatizacao(const QString &host, const QVariant &porta);
    void AbreServidorAutomatizacao(const QString &hostPermitido, const QVariant &porta);
    void TentaEscutar();

    QTimer *m_timerEscuta; // retries the controller server's listen
    int m_pausaEscuta = 0;
    quint16 m_portaEscuta = 0;
    bool m_clienteAusente = false; // the Aplipack client said it is reconnecting
    bool m_reciclando = false;
};
