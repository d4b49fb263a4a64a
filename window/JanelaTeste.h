#pragma once

// Test-only access to a station window's private controls, state, reading thread and reports.

#include "ProducaoAutomatizada.h"
#include "ThreadLeitura.h"

#include <memory>

// What tests and benchmarks reach of a station window besides its public face: its controls (as
// the operator uses them), what it shows, the reading thread and devices it holds, and the
// reports the thread makes to it. Product code never uses it: the host goes through Qt's object
// tree, by the controls' object names.
class JanelaTeste
{
public:
    explicit JanelaTeste(TF_ProducaoAutomatizada &janela) : j(janela) { }

    // The operator's controls.
    QComboBox *DBLookupComboBox1() const { return j.DBLookupComboBox1; }
    // Chooses the line of that id (0: TODAS) as the operator would.
    void escolheLinha(double idLinha) const
    {
        j.DBLookupComboBox1->setCurrentIndex(j.DBLookupComboBox1->findData(idLinha));
    }
    DateEdit *cxDateEdit1() const { return j.cxDateEdit1; }
    QFrame *pnInicio() const { return j.pnInicio; }
    QPushButton *btnInicio() const { return j.btnInicio; }
    QToolButton *btnatualizar() const { return j.btnatualizar; }
    QToolButton *btnTabelaErros() const { return j.btnTabelaErros; }
    QToolButton *btnPainelTurno() const { return j.btnPainelTurno; }
    QPushButton *btnReimprimirPendentes() const { return j.btnReimprimirPendentes; }
    QCheckBox *cbMonitorar() const { return j.cbMonitorar; }
    QCheckBox *cbReiniciaThread() const { return j.cbReiniciaThread; }
    // The refresh and the error table as their buttons run them, exceptions included.
    void btnatualizarClick() const { j.btnatualizarClick(); }
    void btnTabelaErrosClick() const { j.btnTabelaErrosClick(); }

    // What the window shows.
    QLineEdit *edtestacao() const { return j.edtestacao; }
    QLineEdit *edtprogresso() const { return j.edtprogresso; }
    QString status() const { return j.edtprogresso->text(); }
    QPlainTextEdit *mmMonitorar() const { return j.mmMonitorar; }
    QString monitor() const { return j.mmMonitorar->toPlainText(); }
    QTableView *cxGrid1() const { return j.cxGrid1; }
    MainTableModel *MainTable() const { return j.MainTable; }
    PainelResultado *pnResultado() const { return j.pnResultado; }
    PainelEtiqueta *pnEtiqueta() const { return j.pnEtiqueta; }
    QLabel *lblEtiquetasPendentes() const { return j.lblEtiquetasPendentes; }
    QLabel *Label1() const { return j.Label1; }
    QLabel *lbERROR_0005() const { return j.lbERROR_0005; }
    // The error table's rows and its report.
    db::Query &Q_ListError() const { return j.Q_ListError; }
    TRelatorioListaErros &ppRListError() const { return j.ppRListError; }
    void ppRListErrorBeforePrint() const { j.ppRListErrorBeforePrint(); }

    // The station behind the window.
    QPointer<TThreadLeitura> thread() const { return j.ThreadLeitura; }
    DispositivosEstacao *dispositivos() const { return j.m_dispositivos; }
    // Where every thread's monitor lines go.
    MonitorEsteira &monitorEsteira() const { return *j.m_monitor; }
    QTimer *TimerThread() const { return j.TimerThread; }
    const db::Query &Q_Parametros() const { return j.Q_Parametros; }
    int codControleConexao() const { return j.codControleConexao; }
    bool vErroThread() const { return j.vErroThread; }
    // What a reading thread takes from the station as it stands.
    StationContext contexto() const { return j.contexto(); }
    // A reading thread for the station as it stands (not started, devices not set up).
    std::unique_ptr<TThreadLeitura> NovaThreadLeitura() const { return j.NovaThreadLeitura(); }

    // What a reading thread or the devices report, as the window receives it.
    void MostraStatus(const QString &texto) const { j.MostraStatus(texto); }
    void MostraBancoIndisponivel(const QString &motivo) const { j.MostraBancoIndisponivel(motivo); }
    void BancoDisponivel() const { j.BancoDisponivel(); }
    void AlertaDispositivo(const QString &chave, const QString &alerta) const { j.AlertaDispositivo(chave, alerta); }
    // Any thread, as the reading thread asks after each box.
    void PedeAtualizacaoGrade() const { j.PedeAtualizacaoGrade(); }
    // A line of the window's own.
    void Monitoragem(const QString &mensagem) const { j.Monitoragem(mensagem); }

private:
    TF_ProducaoAutomatizada &j;
};
