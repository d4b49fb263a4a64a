#pragma once

// The shift at a glance: the weights, rejections and boxes per hour of one line's production
// day, from the station records and stock entries the window's grid shows.

#include "CodigosErro.h"
#include "Query.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace station {

// The registered boxes of one order item (and product) that day.
struct ItemTurno
{
    double idItem = 0; // 0: boxes registered without an order item
    double sequencialProduto = 0;
    QString codigoProduto;
    QString descricao;
    QVariant ordem; // the item's production order, when there is one
    int caixas = 0;
    double media = 0;
    double desvio = 0; // sample standard deviation; 0 for a single box
    double menor = 0;
    double maior = 0;
    double total = 0;
    std::optional<double> pesoPadrao; // the product's standard net weight
    std::optional<double> sobrepeso; // kg above the standard weight, summed over the boxes
    double pesoMinimo = 0; // the net weight limits the station applies to the item
    double pesoMaximo = 0;
    std::vector<std::pair<double, int>> pesos; // each net weight with its number of boxes

    // Give-away as a share of the standard weight the boxes were sold as.
    std::optional<double> sobrepesoPercentual() const;
    QString rotulo() const;
};

struct RejeicoesCodigo
{
    int codigo = 0;
    int registros = 0;
    CorErro cor = CorErro::Geral;
};

struct ResumoTurno
{
    double idLinha = 0;
    QDate data;
    int aceitas = 0; // records of registered boxes
    int rejeitadas = 0; // records carrying an error code
    int outros = 0; // anything else the grid lists (a message without a code, no stock entry)
    QDateTime ultimoRegistro;
    std::vector<RejeicoesCodigo> rejeicoes; // most frequent first, then by code
    std::array<int, 24> aceitasPorHora {};
    std::array<int, 24> rejeitadasPorHora {};
    std::vector<ItemTurno> itens; // most boxes first
    // The day's give-away over the items with a standard weight, and the weight they were sold as.
    double sobrepesoDia = 0;
    double pesoPadraoDia = 0;

    bool vazio() const { return aceitas + rejeitadas + outros == 0; }
};

// Equal bins over a range of weights, as the histogram statement counts them.
struct Histograma
{
    double inicio = 0;
    double largura = 0;
    std::vector<int> caixas; // per bin

    double fim() const { return inicio + largura * double(caixas.size()); }
    int total() const;
};

// Bins of a round width covering [menor, maior], about sqrt(n) of them (5 to 30); the largest
// weight always falls inside the last bin.
Histograma FaixasHistograma(double menor, double maior, int caixas);
// An item's weights in those bins.
Histograma HistogramaDoItem(const ItemTurno &item);

// The panel's statements, on the calling thread's session.
class TConsultaTurno
{
public:
    TConsultaTurno();
    // The figures of a line and day. Asked again for the same line and day, only the records
    // added since are read and added to what was read before.
    ResumoTurno Resumo(double idLinha, const QDate &data);

private:
    void CompletaItem(ItemTurno &item);

    // What the statements returned so far for m_linha and m_data, kept as they group it.
    struct GrupoRegistros
    {
        int hora;
        QVariant inicioMensagem;
        int contemErro;
        int registrada;
        bool operator<(const GrupoRegistros &o) const
        {
            return std::tie(hora, contemErro, registrada) < std::tie(o.hora, o.contemErro, o.registrada)
                || (std::tie(hora, contemErro, registrada) == std::tie(o.hora, o.contemErro, o.registrada)
                    && (inicioMensagem.isNull() != o.inicioMensagem.isNull()
                            ? inicioMensagem.isNull()
                            : inicioMensagem.toString() < o.inicioMensagem.toString()));
        }
    };
    struct Contagem
    {
        int registros = 0;
        QDateTime ultimo;
    };
    double m_linha = -1;
    QDate m_data;
    double m_ultimoId = 0;
    std::map<GrupoRegistros, Contagem> m_registros;
    std::map<std::tuple<double, double, double>, int> m_pesos; // item, product, weight -> boxes

    db::Query Q_TurnoRegistros;
    db::Query Q_TurnoPesos;
    db::Query Q_TurnoItem;
};

} // namespace station

// The panel window, opened from the station window. It refreshes when the station's grid does,
// at most once per interval (a second), so a fast line does not re-query it for every box.
class TF_PainelTurno : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIntervaloAtualizacao = 1000;

    TF_PainelTurno(const QColor &erroGeral, const QColor &caixaUsada, QWidget *parent = nullptr);

    // The line (0: every line) and production date shown; the next refresh reads them.
    void setSelecao(double idLinha, const QString &descricaoLinha, const QDate &data);
    double idLinha() const { return m_idLinha; }
    QDate data() const { return m_data; }

    // Reads the figures and redraws now.
    void Atualiza();
    // A refresh when the last one is at least an interval old, else one at the end of the
    // interval; requests in between are that one refresh. Nothing while the panel is hidden: it
    // refreshes when shown.
    void PedeAtualizacao();
    void setIntervaloAtualizacao(int ms) { m_intervalo = ms; }

    // The panel as shown, on one landscape A4 page (PDF) or as a picture.
    void ImprimePdf(const QString &arquivo);
    QImage Imagem();

    const station::ResumoTurno &resumo() const { return m_resumo; }
    const station::Histograma &histograma() const { return m_histograma; }
    // The item whose weights the histogram shows (none when the day has no registered box).
    const station::ItemTurno *itemAtual() const;

    // A bar's caption in the rejections chart: the code, its count and the start of its text.
    static QString RotuloRejeicao(int codigo, int registros);

    // Widgets, for the host and tests.
    QComboBox *cbItem;
    QPushButton *btnFechar;
    QStackedWidget *pgConteudo; // the figures and charts, or the sentence of an empty day
    QLabel *lblVazio;
    QLabel *lblTitulo;
    QLabel *lblFiguras;
    QChartView *chHistograma;
    QChartView *chRejeicoes;
    QChartView *chPorHora;

signals:
    void atualizado();

protected:
    void showEvent(QShowEvent *event) override;
    // Esc closes the panel.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildUi();
    void AtualizaSeguindo();
    void itemEscolhido();
    void desenhaHistograma();
    void desenhaRejeicoes();
    void desenhaPorHora();
    void mostraFiguras();
    void mostraFrase(QChartView *view, const QString &frase);

    station::TConsultaTurno m_consulta;
    station::ResumoTurno m_resumo;
    station::Histograma m_histograma;
    int m_item = -1;
    double m_idLinha = 0;
    QString m_descricaoLinha;
    QDate m_data;
    QColor m_erroGeral;
    QColor m_caixaUsada;
    int m_intervalo = kIntervaloAtualizacao;
    QElapsedTimer m_ultima;
    QTimer *m_pendente;
};
