#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFrame>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QStringList>

class QDialog;
class QLabel;

// The station window's small panel with the last label this station printed, drawn from the bytes
// the printer received. Drawing runs on a pool thread, never on the window's or the reading
// thread; labels that arrive while one is being drawn are skipped but for the latest. A click
// opens the label at the printer's resolution.
class PainelEtiqueta : public QFrame
{
    Q_OBJECT
public:
    explicit PainelEtiqueta(QWidget *parent = nullptr);
    ~PainelEtiqueta() override;

    // dpi 0: the workstation's resolution.
    void mostra(const QByteArray &dados, int dpi);

    // The last label drawn (null before any) and when it was printed.
    QImage imagem() const { return m_imagem; }
    QDateTime impressaEm() const { return m_impressaEm; }
    // The enlarged view, open or not (nullptr before the first click).
    QDialog *ampliada() const { return m_ampliada; }
    void amplia();

signals:
    // A new label is on the panel.
    void desenhada();

protected:
    void mousePressEvent(class QMouseEvent *event) override;

private:
    struct Desenho
    {
        QImage imagem;
        QImage miniatura;
        QStringList avisos;
    };
    void desenhaPendente();
    void terminouDesenho();
    int dpiDaEstacao();

    QLabel *m_titulo = nullptr;
    QLabel *m_miniatura = nullptr;
    QFutureWatcher<Desenho> m_desenho;
    QByteArray m_pendente;
    int m_dpiPendente = 0;
    QDateTime m_pendenteEm;
    bool m_temPendente = false;
    QDateTime m_desenhandoEm;
    int m_dpiEstacao = -1;
    QImage m_imagem;
    QDateTime m_impressaEm;
    QPointer<QDialog> m_ampliada;
    QLabel *m_ampliadaImagem = nullptr;
};
