// The shift panel: the figures of a line's day read by its statements, the weight histogram,
// the charts of rejections and of boxes per hour, its refreshes, and its PDF and picture.
#include "PainelTurno.h"

#include "Errors.h"
#include "ExceptionGuard.h"
#include "Exibicao.h"
#include "PainelTurnoStatements.h"
#include "Rotinas.h"
#include "WindowLogging.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

namespace station {

namespace {

// A null field reads as 0 here; where null and zero must be told apart, as for the standard
// weight, numeroOuNada is used instead.
double numero(const db::Query &q, const char *campo)
{
    return q.field(QString::fromLatin1(campo)).toDouble();
}

std::optional<double> numeroOuNada(const db::Query &q, const char *campo)
{
    const QVariant v = q.field(QString::fromLatin1(campo));
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

void bindDiaELinha(db::Query &q, double idLinha, const QDate &data)
{
    q.setDate(QStringLiteral("data_criacao"), data);
    q.setReal(QStringLiteral("id_linha_producao"), idLinha);
}

// 1, 2, 2.5 or 5 times a power of ten, at least the given width.
double larguraRedonda(double largura)
{
    // The width must be above zero, for the logarithm's sake. A width of 0.013 has the power 0.01;
    // 1 x 0.01 is too narrow, so the result is 0.02. A width of 0.07 passes 0.05 and takes the
    // last step, 0.1.
    const double potencia = std::pow(10.0, std::floor(std::log10(largura)));
    for (const double passo : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // The tolerance lets a width that is already round, but a last bit too large, keep its own
        // step instead of jumping to the next.
        if (passo * potencia >= largura * (1 - 1e-9))
            return passo * potencia;
    }
    return 10 * potencia;
}

} // namespace

// Overweight as a share of what the boxes should have weighed: 0.6 kg over 20 boxes with a
// standard of 10 kg is 0.6 / 200, or 0.3 %. Without a standard weight above zero, or without
// boxes, there is no percentage rather than a zero, and mostraFiguras says so in words.
std::optional<double> ItemTurno::sobrepesoPercentual() const
{
    if (!sobrepeso || !pesoPadrao || *pesoPadrao <= 0 || caixas <= 0)
        return std::nullopt;
    return *sobrepeso / (*pesoPadrao * caixas) * 100;
}

QString ItemTurno::rotulo() const
{
    QString texto = codigoProduto + QStringLiteral(" - ") + descricao;
    if (!ordem.isNull())
        texto += QCoreApplication::translate("TF_PainelTurno", " (OP %1)").arg(trumo::NumeroTexto(ordem));
    return texto;
}

int Histograma::total() const
{
    int n = 0;
    for (const int c : caixas)
        n += c;
    return n;
}

// Chooses the bins only; the counts start at zero and HistogramaDoItem fills them. For 100 boxes
// from 9.93 to 10.12 kg the aim is 10 bins, the raw width 0.019 becomes 0.02, and the start is
// 9.92. Ten bins would end exactly on 10.12, so an eleventh is added to hold the heaviest box.
Histograma FaixasHistograma(double menor, double maior, int caixas)
{
    // About the square root of the number of boxes, held between 5 and 30. It is an aim and not a
    // promise: rounding the width up and moving the start down change the final count.
    const int alvo = std::clamp(int(std::ceil(std::sqrt(double(std::max(caixas, 1))))), 5, 30);
    // A single weight (or all alike) still gets a bin of a gram's width around it.
    const double largura = larguraRedonda(std::max((maior - menor) / alvo, 0.001));
    Histograma h;
    h.largura = largura;
    // Bounds on whole micrograms: the statement compares exact decimals.
    h.inicio = std::round(std::floor(menor / largura + 1e-9) * largura * 1e6) / 1e6;
    // With all weights alike the span is zero and the division gives no bin, so at least one is
    // kept.
    int faixas = std::max(1, int(std::ceil((maior - h.inicio) / largura - 1e-9)));
    // width_bucket puts a weight equal to the upper bound past the last bin.
    if (h.inicio + faixas * largura <= maior + 1e-9)
        ++faixas;
    h.caixas.assign(size_t(faixas), 0);
    return h;
}

// Relies on menor, maior and caixas already worked out from pesos, as Resumo does. With bins of
// 0.02 from 9.92, a weight of 10.00 falls in index 4. The clamp keeps a rounding error at either
// end from writing outside the bins.
Histograma HistogramaDoItem(const ItemTurno &item)
{
    Histograma h = FaixasHistograma(item.menor, item.maior, item.caixas);
    const int faixas = int(h.caixas.size());
    for (const auto &[peso, caixas] : item.pesos) {
        // A weight on a bin's edge belongs to the bin it opens, whatever the last bit says.
        const int faixa = std::clamp(int(std::floor((peso - h.inicio) / h.largura + 1e-9)), 0, faixas - 1);
        h.caixas[size_t(faixa)] += caixas;
    }
    return h;
}

TConsultaTurno::TConsultaTurno()
{
    // One line and every line ("TODAS") want different plans, as the grid's statement does.
    Q_TurnoRegistros.setPrepare(false);
    Q_TurnoPesos.setPrepare(false);
    Q_TurnoRegistros.setSql(QString::fromUtf8(sql::Q_TurnoRegistros));
    Q_TurnoPesos.setSql(QString::fromUtf8(sql::Q_TurnoPesos));
    Q_TurnoItem.setSql(QString::fromUtf8(sql::Q_TurnoItem));
}

// Fills in the item's code, description, order, standard and limits. When the statement finds no
// row the item keeps what it had, so it has no standard weight and stays out of the overweight
// sums. The close at the top also ends a query that such an early return left open.
void TConsultaTurno::CompletaItem(ItemTurno &item)
{
    db::Query &q = Q_TurnoItem;
    q.close();
    q.setReal(QStringLiteral("id_item_tabela_pcp"), item.idItem);
    q.setReal(QStringLiteral("sequencial_produto"), item.sequencialProduto);
    q.open();
    if (q.eof())
        return;
    item.codigoProduto = q.field(QStringLiteral("codigo_produto")).toString();
    item.descricao = q.field(QStringLiteral("descricao")).toString();
    item.ordem = q.field(QStringLiteral("id_tabela_pcp"));
    item.pesoPadrao = numeroOuNada(q, "peso_padrao");
    item.pesoMinimo = numero(q, "peso_minimo");
    item.pesoMaximo = numero(q, "peso_maximo");
    q.close();
}

// Reads only what is new since the last call. The counts per record group and per item weight are
// kept in m_registros and m_pesos, with m_ultimoId marking how far they go, and the summary is
// then rebuilt in full from these totals. The same object must therefore serve successive
// refreshes; a fresh one reads the whole day again.
ResumoTurno TConsultaTurno::Resumo(double idLinha, const QDate &data)
{
    // The totals belong to one line and day. Another choice drops them and sets the mark back to
    // 0, so that nothing of the previous selection is mixed in.
    if (idLinha != m_linha || data != m_data) {
        m_linha = idLinha;
        m_data = data;
        m_ultimoId = 0;
        m_registros.clear();
        m_pesos.clear();
    }
    ResumoTurno r;
    r.idLinha = idLinha;
    r.data = data;

    // The new records are counted in only when both reads succeeded: a refresh that fails half
    // way (a lock past its time-out, a session gone) must not count them twice at the next one.
    std::vector<std::pair<GrupoRegistros, Contagem>> novosRegistros;
    db::Query &q = Q_TurnoRegistros;
    q.close();
    bindDiaELinha(q, idLinha, data);
    q.setReal(QStringLiteral("desde"), m_ultimoId);
    q.open();
    // Starts from the present mark, so a refresh that finds no new record leaves it where it was.
    double ate = m_ultimoId;
    for (; !q.eof(); q.next()) {
        // The hour indexes the hourly arrays further down, so it is held within 0 to 23.
        const GrupoRegistros g {std::clamp(q.field(QStringLiteral("hora")).toInt(), 0, 23),
            q.field(QStringLiteral("inicio_mensagem")), q.field(QStringLiteral("contem_erro")).toInt(),
            q.field(QStringLiteral("registrada")).toInt()};
        novosRegistros.push_back({g,
            Contagem {q.field(QStringLiteral("registros")).toInt(), q.field(QStringLiteral("ultimo")).toDateTime()}});
        ate = std::max(ate, numero(q, "ultimo_id"));
    }
    q.close();

    std::vector<std::pair<std::tuple<double, double, double>, int>> novosPesos;
    db::Query &p = Q_TurnoPesos;
    p.close();
    bindDiaELinha(p, idLinha, data);
    p.setReal(QStringLiteral("desde"), m_ultimoId);
    // The weights are read up to the last record the first statement saw. Without this bound, a
    // box recorded between the two reads would have its weight counted now and again at the next
    // refresh, which starts from ate.
    p.setReal(QStringLiteral("ate"), ate);
    p.open();
    for (; !p.eof(); p.next())
        novosPesos.push_back(
            {{numero(p, "id_item_tabela_pcp"), numero(p, "sequencial_produto"), numero(p, "peso_liquido")},
                p.field(QStringLiteral("caixas")).toInt()});
    p.close();

    // From here the new figures join the totals. A group seen before, such as the same hour and
    // message beginning, gets its count raised and keeps the later of the two times.
    for (const auto &[g, novo] : novosRegistros) {
        Contagem &c = m_registros[g];
        c.registros += novo.registros;
        if (novo.ultimo > c.ultimo)
            c.ultimo = novo.ultimo;
    }
    for (const auto &[chave, caixas] : novosPesos)
        m_pesos[chave] += caixas;
    // The mark moves together with the totals and before CompletaItem, which reads the database
    // again. If that read fails, totals and mark still agree and the next refresh counts nothing
    // twice.
    m_ultimoId = ate;

    std::vector<RejeicoesCodigo> porCodigo;
    for (const auto &[g, c] : m_registros) {
        const int hora = g.hora;
        const int registros = c.registros;
        if (c.ultimo > r.ultimoRegistro)
            r.ultimoRegistro = c.ultimo;
        // The first ten characters decide the code; "ERROR" further on still marks the message.
        QString mensagem = g.inicioMensagem.toString();
        // The statement reports a later "ERROR" in contem_erro, apart from the shortened
        // beginning. Putting the word back lets CodigoDaMensagem judge the group as it would the
        // full message.
        if (g.contemErro == 1 && !mensagem.contains(QLatin1String("ERROR")))
            mensagem += QStringLiteral(" ERROR");
        const int codigo = g.inicioMensagem.isNull() ? 0 : CodigoDaMensagem(mensagem);
        // Each group lands in exactly one of three counts. A code makes it rejected, whatever
        // registrada says; without a code, registrada equal to 1 makes it accepted; the remainder
        // goes to outros, which the hourly figures leave out.
        if (codigo != 0) {
            r.rejeitadas += registros;
            r.rejeitadasPorHora[size_t(hora)] += registros;
            auto it = std::find_if(
                porCodigo.begin(), porCodigo.end(), [codigo](const RejeicoesCodigo &c) { return c.codigo == codigo; });
            if (it == porCodigo.end())
                porCodigo.push_back({codigo, registros, CorDoCodigo(codigo)});
            else
                it->registros += registros;
        } else if (g.registrada == 1) {
            r.aceitas += registros;
            r.aceitasPorHora[size_t(hora)] += registros;
        } else {
            r.outros += registros;
        }
    }
    // Most frequent first, with the lower code first on a tie so the order does not change between
    // refreshes. desenhaRejeicoes depends on this: it takes the first entry as the largest when it
    // sizes the axis.
    std::sort(porCodigo.begin(), porCodigo.end(), [](const RejeicoesCodigo &a, const RejeicoesCodigo &b) {
        return a.registros != b.registros ? a.registros > b.registros : a.codigo < b.codigo;
    });
    r.rejeicoes = std::move(porCodigo);

    for (const auto &[chave, caixas] : m_pesos) {
        const auto [idItem, sequencial, peso] = chave;
        // Gathers the weights under their item. Exact comparison of these doubles is right, as
        // they are identifiers copied unchanged from the keys and not calculated values.
        auto item = std::find_if(r.itens.begin(), r.itens.end(), [item = idItem, seq = sequencial](const ItemTurno &i) {
            return i.idItem == item && i.sequencialProduto == seq;
        });
        if (item == r.itens.end()) {
            r.itens.push_back({});
            // push_back may move the vector's storage and invalidates the iterator found above, so
            // it is taken again from the end.
            item = r.itens.end() - 1;
            item->idItem = idItem;
            item->sequencialProduto = sequencial;
        }
        item->pesos.emplace_back(peso, caixas);
    }

    for (ItemTurno &item : r.itens) {
        // The items are built anew at each call, so their texts, standard and limits are read
        // again each time and a change to them applies to the whole day's figures.
        CompletaItem(item);
        double soma = 0;
        // Safe to read the front: an item is created above only when it has a weight to add.
        item.menor = item.pesos.front().first;
        item.maior = item.menor;
        for (const auto &[peso, caixas] : item.pesos) {
            item.caixas += caixas;
            soma += peso * caixas;
            item.menor = std::min(item.menor, peso);
            item.maior = std::max(item.maior, peso);
        }
        item.total = soma;
        item.media = soma / item.caixas;
        // The deviation needs the finished mean, hence a second pass. Each weight counts as many
        // times as it has boxes.
        double quadrados = 0, sobrepeso = 0;
        for (const auto &[peso, caixas] : item.pesos) {
            quadrados += caixas * (peso - item.media) * (peso - item.media);
            if (item.pesoPadrao)
                sobrepeso += caixas * std::max(peso - *item.pesoPadrao, 0.0);
        }
        // The sample deviation, dividing by one less than the number of boxes: 10.0 and 10.2 kg
        // have squares adding up to 0.02, divided by 1, so about 0.141. A single box would divide
        // by zero and is given 0.
        item.desvio = item.caixas > 1 ? std::sqrt(quadrados / (item.caixas - 1)) : 0;
        // An item without a standard adds to neither of the day's sums, so the day's percentage
        // compares the overweight with the standard weight of the same boxes.
        if (item.pesoPadrao) {
            item.sobrepeso = sobrepeso;
            r.sobrepesoDia += sobrepeso;
            r.pesoPadraoDia += *item.pesoPadrao * item.caixas;
        }
    }
    // The item with most boxes comes first, and Atualiza shows it when no earlier choice is found.
    // The further comparisons settle ties, so the list keeps its order between refreshes.
    std::sort(r.itens.begin(), r.itens.end(), [](const ItemTurno &a, const ItemTurno &b) {
        if (a.caixas != b.caixas)
            return a.caixas > b.caixas;
        if (a.codigoProduto != b.codigoProduto)
            return a.codigoProduto < b.codigoProduto;
        return a.idItem < b.idItem;
    });
    return r;
}

} // namespace station

using namespace station;

namespace {

QString kg(double valor)
{
    return LocaleExibicao().toString(valor, 'f', 3);
}

// A chart with its legend below it. The legend is made of widgets, not the chart's own: the
// chart's legend texts are laid out for the screen and, drawn into a PDF, wrap out of their room,
// so the report lost every entry but the first and the colour keys.
QChartView *novoGrafico(QWidget *parent, const QString &nome)
{
    auto *quadro = new QFrame(parent);
    quadro->setObjectName(QStringLiteral("pn") + nome);
    // The rule names the frame itself, so the white background is not passed on to the widgets
    // inside it.
    quadro->setStyleSheet(QStringLiteral("QFrame#pn%1 { background: white; }").arg(nome));
    auto *coluna = new QVBoxLayout(quadro);
    coluna->setContentsMargins(0, 0, 0, 4);
    coluna->setSpacing(0);
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    chart->legend()->hide();
    // Axis numbers as the shown language writes them.
    chart->setLocalizeNumbers(true);
    chart->setLocale(LocaleExibicao());
    auto *view = new QChartView(chart, quadro);
    view->setObjectName(nome);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setMinimumSize(360, 220);
    coluna->addWidget(view, 1);
    auto *legenda = new QWidget(quadro);
    // Each chart's frame has a child of this name, and preencheLegenda finds it through the view's
    // parent. The view must therefore stay in its frame, and buildUi places the frame, not the
    // view, in the grid.
    legenda->setObjectName(QStringLiteral("legenda"));
    auto *linha = new QHBoxLayout(legenda);
    linha->setContentsMargins(4, 0, 4, 0);
    coluna->addWidget(legenda);
    return view;
}

// A legend key: the series' colour as a small square, or its line (a mark on the histogram).
QPixmap chaveLegenda(const QBrush &preenchimento, const QPen &linha, bool quadrado)
{
    QPixmap p(18, 12);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    if (quadrado) {
        painter.setPen(QPen(QColor(0x40, 0x40, 0x40)));
        painter.setBrush(preenchimento);
        painter.drawRect(3, 0, 11, 11);
    } else {
        QPen pen = linha;
        // A thin pen is widened to 2 so that its colour can be told in so small a key.
        pen.setWidthF(std::max(pen.widthF(), 2.0));
        painter.setPen(pen);
        painter.drawLine(0, 6, 18, 6);
    }
    return p;
}

// The legend below a chart: one entry per bar set, area or line, as the chart draws them.
void preencheLegenda(QChartView *view)
{
    auto *legenda = view->parentWidget()->findChild<QWidget *>(QStringLiteral("legenda"));
    QLayout *linha = legenda->layout();
    while (QLayoutItem *item = linha->takeAt(0)) {
        // takeAt hands over the item but not the widget it shows, so both are deleted. Stretches
        // and spacings have no widget, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    struct Entrada
    {
        QString nome;
        QPixmap chave;
    };
    std::vector<Entrada> entradas;
    for (QAbstractSeries *serie : view->chart()->series()) {
        // A bar series gives one entry for each of its sets, while an area or a line is one entry
        // by itself. The outline under the histogram's area is not added to the chart as a series,
        // so it gets no key of its own.
        if (auto *barras = qobject_cast<QAbstractBarSeries *>(serie)) {
            for (QBarSet *conjunto : barras->barSets())
                entradas.push_back({conjunto->label(), chaveLegenda(conjunto->brush(), {}, true)});
        } else if (auto *area = qobject_cast<QAreaSeries *>(serie)) {
            entradas.push_back({area->name(), chaveLegenda(area->brush(), {}, true)});
        } else if (auto *linhaSerie = qobject_cast<QLineSeries *>(serie)) {
            entradas.push_back({linhaSerie->name(), chaveLegenda({}, linhaSerie->pen(), false)});
        }
    }
    // The cast holds because novoGrafico gives the legend a QHBoxLayout. The stretch here and the
    // one after the loop centre the entries.
    auto *caixa = static_cast<QHBoxLayout *>(linha);
    caixa->addStretch();
    for (const Entrada &e : entradas) {
        auto *chave = new QLabel(legenda);
        chave->setPixmap(e.chave);
        auto *nome = new QLabel(e.nome, legenda);
        nome->setObjectName(QStringLiteral("lblLegenda"));
        caixa->addWidget(chave);
        caixa->addWidget(nome);
        caixa->addSpacing(10);
    }
    caixa->addStretch();
}

// A count axis with whole-number ticks a round step apart, a little above the largest count.
QValueAxis *eixoContagem(int maximo)
{
    int passo = 1;
    // The first step that leaves no more than six whole steps in the count is taken: 37 gives 7
    // steps of 5, so the step is 10. A count too large for the list keeps the last step.
    for (const int p : {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000}) {
        passo = p;
        if (maximo / p <= 6)
            break;
    }
    // Five per cent is added and the top rounded up to a whole step: 37 becomes 38.85 and then 40,
    // with ticks at 0, 10, 20, 30 and 40. With a count of zero the axis still reaches one step, so
    // its range is never empty.
    const int topo = std::max(passo, int(std::ceil(maximo * 1.05 / passo)) * passo);
    auto *eixo = new QValueAxis;
    eixo->setRange(0, topo);
    eixo->setTickCount(topo / passo + 1);
    // Whole numbers; "%d" gives no labels once the axis writes numbers in the shown language.
    eixo->setLabelFormat(QStringLiteral("%.0f"));
    return eixo;
}

// Drops what a chart showed before (series and axes).
void limpa(QChart *chart)
{
    // This deletes the series, but removeAxis gives the axis back to the caller, hence the delete
    // below; without it each redraw would leave axes behind.
    chart->removeAllSeries();
    for (QAbstractAxis *eixo : chart->axes()) {
        chart->removeAxis(eixo);
        delete eixo;
    }
}

} // namespace

TF_PainelTurno::TF_PainelTurno(const QColor &erroGeral, const QColor &caixaUsada, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
            | Qt::WindowCloseButtonHint),
      m_erroGeral(erroGeral), m_caixaUsada(caixaUsada)
{
    setObjectName(QStringLiteral("F_PainelTurno"));
    m_pendente = new QTimer(this);
    m_pendente->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; refreshes are at least an interval apart.
    m_pendente->setTimerType(Qt::PreciseTimer);
    connect(m_pendente, &QTimer::timeout, this, [this] { ui::guarded([&] { AtualizaSeguindo(); }); });
    buildUi();
}

// Builds the window once: a title bar with the item list, and below it a stack whose first page
// holds the figures and charts and whose second holds a sentence for a day without records.
// Atualiza selects the first page by its index 0, so the order of the pages matters.
void TF_PainelTurno::buildUi()
{
    setWindowTitle(tr("Turno em resumo"));
    resize(1180, 760);
    auto *root = new QVBoxLayout(this);

    auto *topo = new QHBoxLayout;
    lblTitulo = new QLabel(this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    QFont grande = lblTitulo->font();
    grande.setPointSize(grande.pointSize() + 4);
    grande.setBold(true);
    lblTitulo->setFont(grande);
    topo->addWidget(lblTitulo, 1);
    topo->addWidget(new QLabel(tr("Item"), this));
    cbItem = new QComboBox(this);
    cbItem->setObjectName(QStringLiteral("cbItem"));
    cbItem->setMinimumWidth(360);
    topo->addWidget(cbItem);
    // Its own way out, whatever the window manager draws (or does not); Esc does the same.
    btnFechar = new QPushButton(tr("Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    btnFechar->setAutoDefault(false);
    connect(btnFechar, &QPushButton::clicked, this, &QWidget::close);
    topo->addWidget(btnFechar);
    root->addLayout(topo);

    pgConteudo = new QStackedWidget(this);
    auto *conteudo = new QWidget(pgConteudo);
    auto *grade = new QGridLayout(conteudo);
    grade->setContentsMargins(0, 0, 0, 0);
    lblFiguras = new QLabel(conteudo);
    lblFiguras->setObjectName(QStringLiteral("lblFiguras"));
    lblFiguras->setTextFormat(Qt::RichText);
    lblFiguras->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lblFiguras->setMinimumWidth(300);
    chHistograma = novoGrafico(conteudo, QStringLiteral("chHistograma"));
    chRejeicoes = novoGrafico(conteudo, QStringLiteral("chRejeicoes"));
    chPorHora = novoGrafico(conteudo, QStringLiteral("chPorHora"));
    grade->addWidget(lblFiguras, 0, 0);
    grade->addWidget(chHistograma->parentWidget(), 0, 1);
    // The rejections' codes and texts take the wider column.
    grade->addWidget(chPorHora->parentWidget(), 1, 0);
    grade->addWidget(chRejeicoes->parentWidget(), 1, 1);
    grade->setColumnStretch(0, 2);
    grade->setColumnStretch(1, 3);
    pgConteudo->addWidget(conteudo);
    lblVazio = new QLabel(pgConteudo);
    lblVazio->setObjectName(QStringLiteral("lblVazio"));
    lblVazio->setAlignment(Qt::AlignCenter);
    lblVazio->setWordWrap(true);
    QFont frase = lblVazio->font();
    frase.setPointSize(frase.pointSize() + 2);
    lblVazio->setFont(frase);
    pgConteudo->addWidget(lblVazio);
    root->addWidget(pgConteudo, 1);

    // activated is sent for a choice made by the user, not when the program sets the index, so
    // refilling the list does not come back through here.
    connect(cbItem, &QComboBox::activated, this, [this](int) { ui::guarded([&] { itemEscolhido(); }); });
}

QString TF_PainelTurno::RotuloRejeicao(int codigo, int registros)
{
    // The code with the start of its text, so a bar says what went wrong without the table.
    constexpr int kCurto = 26;
    // A text of 40 characters is cut to 25 plus the ellipsis, 26 in all; the trim removes a blank
    // left just before it. Shorter texts stay whole.
    QString texto = DescricaoCodigo(codigo);
    if (texto.size() > kCurto)
        texto = texto.left(kCurto - 1).trimmed() + QChar(0x2026);
    // The count before the text: an axis short of room cuts the end of a caption.
    return QStringLiteral("%1 (%2) %3")
        .arg(NomeCodigo(codigo), LocaleExibicao().toString(registros), texto)
        .simplified();
}

// A plain widget does not close on Esc by itself as a dialog does, so the key is handled here and
// the others go on to the base class.
void TF_PainelTurno::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only stores the selection. Nothing is read or redrawn until the next refresh, which then finds
// the line or day changed and starts its totals again.
void TF_PainelTurno::setSelecao(double idLinha, const QString &descricaoLinha, const QDate &data)
{
    m_idLinha = idLinha;
    m_descricaoLinha = descricaoLinha;
    m_data = data;
}

// The item shown, or null when the day has none. The pointer leads into m_resumo and is good only
// until the next refresh replaces it.
const ItemTurno *TF_PainelTurno::itemAtual() const
{
    if (m_item < 0 || m_item >= int(m_resumo.itens.size()))
        return nullptr;
    return &m_resumo.itens[size_t(m_item)];
}

// Limits how often the grid's refreshes reach the database. With an interval of 10 000 ms and the
// last refresh 3 000 ms ago, the timer is set for the remaining 7 000, and requests made meanwhile
// are absorbed by it. A hidden panel asks for nothing, since showEvent refreshes it when it
// appears.
void TF_PainelTurno::PedeAtualizacao()
{
    if (!isVisible() || m_pendente->isActive())
        return;
    // A panel that was not refreshed yet counts as having waited the full interval, so its first
    // request is served at once.
    const qint64 desde = m_ultima.isValid() ? m_ultima.elapsed() : m_intervalo;
    if (desde >= m_intervalo)
        AtualizaSeguindo();
    else
        m_pendente->start(int(m_intervalo - desde));
}

// A refresh that follows the grid's: when the database cannot serve it in time (or its session
// went) the panel keeps its figures until the next one, with no dialog in the operator's way.
void TF_PainelTurno::AtualizaSeguindo()
{
    try {
        Atualiza();
    } catch (const std::exception &e) {
        // Only a session failure is swallowed; other errors go on to the caller, and on the
        // timer's path ui::guarded receives them.
        if (!trumo::isSessionFailure(e))
            throw;
        qCWarning(lcPainel).noquote() << "shift panel not refreshed:" << QString::fromUtf8(e.what()).simplified();
    }
}

void TF_PainelTurno::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored,
    // and does not force a read; a show made by the program does.
    if (!event->spontaneous())
        ui::guarded([&] { Atualiza(); });
}

void TF_PainelTurno::Atualiza()
{
    // This refresh also serves the one that was waiting. The clock starts before the read, so a
    // read that fails or takes long still counts towards the interval.
    m_pendente->stop();
    m_ultima.start();
    // The item shown stays chosen while the day goes on.
    const ItemTurno *antes = itemAtual();
    // The identifiers are copied because the assignment to m_resumo below destroys the item antes
    // points to.
    const std::pair<double, double> escolhido
        = antes ? std::pair {antes->idItem, antes->sequencialProduto} : std::pair {-1.0, -1.0};

    // If the read throws, the assignment does not take place, and the previous figures, item and
    // charts stay as they were.
    m_resumo = m_consulta.Resumo(m_idLinha, m_data);
    // The first item, the one with most boxes, is the default; the loop replaces it when the item
    // chosen before is still in the day. With no items the index is -1, which itemAtual answers
    // with null.
    m_item = m_resumo.itens.empty() ? -1 : 0;
    for (size_t k = 0; k < m_resumo.itens.size(); ++k) {
        if (m_resumo.itens[k].idItem == escolhido.first && m_resumo.itens[k].sequencialProduto == escolhido.second)
            m_item = int(k);
    }
    {
        // Clearing and refilling changes the current index several times; the list's signals are
        // held back until it shows the final choice.
        const QSignalBlocker bloqueio(cbItem);
        cbItem->clear();
        for (const ItemTurno &item : m_resumo.itens)
            cbItem->addItem(tr("%1 - %2 caixas").arg(item.rotulo()).arg(item.caixas));
        cbItem->setCurrentIndex(m_item);
    }
    cbItem->setEnabled(m_resumo.itens.size() > 1);
    m_histograma = itemAtual() ? HistogramaDoItem(*itemAtual()) : Histograma {};

    const QString linha = m_idLinha == 0 ? tr("Todas as linhas") : m_descricaoLinha;
    const QString dia = m_data.toString(QStringLiteral("dd/MM/yyyy"));
    lblTitulo->setText(tr("%1 - %2").arg(linha, dia));
    if (m_resumo.vazio()) {
        lblVazio->setText(tr("Nenhuma caixa foi registrada ou rejeitada em %1 na produção de %2.")
                              .arg(m_idLinha == 0 ? tr("todas as linhas") : m_descricaoLinha, dia));
        pgConteudo->setCurrentWidget(lblVazio);
    } else {
        pgConteudo->setCurrentIndex(0);
        mostraFiguras();
        desenhaHistograma();
        desenhaRejeicoes();
        desenhaPorHora();
    }
    // The legends are read from the series in the charts, so they are filled only after the
    // drawing.
    for (QChartView *v : {chHistograma, chRejeicoes, chPorHora})
        preencheLegenda(v);
    qCDebug(lcPainel) << "painel" << m_idLinha << m_data << m_resumo.aceitas << "aceitas" << m_resumo.rejeitadas
                      << "rejeitadas";
    emit atualizado();
}

// Uses the summary already in memory and reads nothing from the database. Rejections and boxes per
// hour belong to the whole line and day, so only the figures and the histogram are redone.
void TF_PainelTurno::itemEscolhido()
{
    m_item = cbItem->currentIndex();
    m_histograma = itemAtual() ? HistogramaDoItem(*itemAtual()) : Histograma {};
    mostraFiguras();
    desenhaHistograma();
    preencheLegenda(chHistograma);
}

void TF_PainelTurno::mostraFiguras()
{
    const QLocale br = LocaleExibicao();
    QStringList linhas;
    // The label shows rich text, so names and values are escaped: a "<" in a description would
    // otherwise be taken as markup.
    const auto linhaTabela = [&](const QString &nome, const QString &valor) {
        linhas << QStringLiteral("<tr><td>%1</td><td align=\"right\"><b>%2</b></td></tr>")
                      .arg(nome.toHtmlEscaped(), valor.toHtmlEscaped());
    };
    linhaTabela(tr("Caixas aceitas"), br.toString(m_resumo.aceitas));
    linhaTabela(tr("Caixas rejeitadas"), br.toString(m_resumo.rejeitadas));
    if (m_resumo.outros > 0)
        linhaTabela(tr("Outros registros"), br.toString(m_resumo.outros));
    if (m_resumo.ultimoRegistro.isValid())
        linhaTabela(tr("Último registro"), m_resumo.ultimoRegistro.toString(QStringLiteral("HH:mm:ss")));
    // The sum is zero when no item has a standard weight; the row is then left out, which also
    // avoids dividing by zero.
    if (m_resumo.pesoPadraoDia > 0)
        linhaTabela(tr("Sobrepeso do dia"),
            tr("%1 kg (%2 %)")
                .arg(kg(m_resumo.sobrepesoDia),
                    br.toString(m_resumo.sobrepesoDia / m_resumo.pesoPadraoDia * 100, 'f', 2)));
    if (const ItemTurno *item = itemAtual()) {
        linhas << QStringLiteral("<tr><td colspan=\"2\"><br><b>%1</b></td></tr>").arg(item->rotulo().toHtmlEscaped());
        linhaTabela(tr("Caixas do item"), br.toString(item->caixas));
        linhaTabela(tr("Peso líquido médio"), tr("%1 kg").arg(kg(item->media)));
        linhaTabela(tr("Desvio padrão"), tr("%1 kg").arg(kg(item->desvio)));
        linhaTabela(tr("Menor / maior"), tr("%1 / %2 kg").arg(kg(item->menor), kg(item->maior)));
        linhaTabela(tr("Peso total"), tr("%1 kg").arg(kg(item->total)));
        if (item->pesoPadrao)
            linhaTabela(tr("Peso padrão"), tr("%1 kg").arg(kg(*item->pesoPadrao)));
        linhaTabela(tr("Limites"), tr("%1 a %2 kg").arg(kg(item->pesoMinimo), kg(item->pesoMaximo)));
        if (const auto percentual = item->sobrepesoPercentual())
            linhaTabela(tr("Sobrepeso (acima do padrão)"),
                tr("%1 kg (%2 %)").arg(kg(*item->sobrepeso), br.toString(*percentual, 'f', 2)));
        else
            linhaTabela(tr("Sobrepeso (acima do padrão)"), tr("sem peso padrão"));
    }
    lblFiguras->setText(
        QStringLiteral("<table cellspacing=\"4\">") + linhas.join(QString()) + QStringLiteral("</table>"));
}

void TF_PainelTurno::mostraFrase(QChartView *view, const QString &frase)
{
    QChart *chart = view->chart();
    limpa(chart);
    // Only the title's first line is kept before the sentence is added, so calling this again
    // replaces the sentence instead of piling up lines.
    chart->setTitle(chart->title().section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n') + frase);
}

void TF_PainelTurno::desenhaHistograma()
{
    QChart *chart = chHistograma->chart();
    limpa(chart);
    chart->setTitle(tr("Pesos líquidos das caixas aceitas"));
    const ItemTurno *item = itemAtual();
    if (!item || m_histograma.caixas.empty()) {
        mostraFrase(chHistograma, tr("Nenhuma caixa aceita: não há pesos a mostrar."));
        return;
    }

    // The bins as one filled outline: up and across each bin, down to the axis at the end.
    auto *contorno = new QLineSeries;
    double x = m_histograma.inicio;
    int maximo = 0;
    contorno->append(x, 0);
    for (const int n : m_histograma.caixas) {
        contorno->append(x, n);
        x += m_histograma.largura;
        contorno->append(x, n);
        maximo = std::max(maximo, n);
    }
    contorno->append(x, 0);
    auto *barras = new QAreaSeries(contorno);
    barras->setName(tr("Caixas por faixa de %1 kg").arg(kg(m_histograma.largura)));
    barras->setColor(QColor(0x4a, 0x7e, 0xbb));
    barras->setBorderColor(QColor(0x2b, 0x4f, 0x7a));
    chart->addSeries(barras);

    double menor = m_histograma.inicio;
    double maior = m_histograma.fim();
    // The count axis is made before the marks, because each mark is a vertical line from 0 to the
    // axis's top.
    QValueAxis *eixoY = eixoContagem(maximo);
    const double topo = eixoY->max();
    struct Marca
    {
        QString nome;
        double peso;
        bool padrao;
    };
    std::vector<Marca> marcas;
    // A limit of zero draws no mark. It would also stretch the weight axis down to 0 and squeeze
    // the bins together.
    if (item->pesoMinimo > 0)
        marcas.push_back({tr("Mínimo %1 kg").arg(kg(item->pesoMinimo)), item->pesoMinimo, false});
    if (item->pesoPadrao)
        marcas.push_back({tr("Padrão %1 kg").arg(kg(*item->pesoPadrao)), *item->pesoPadrao, true});
    if (item->pesoMaximo > 0)
        marcas.push_back({tr("Máximo %1 kg").arg(kg(item->pesoMaximo)), item->pesoMaximo, false});
    std::vector<QLineSeries *> linhas;
    for (const Marca &m : marcas) {
        auto *marca = new QLineSeries;
        marca->setName(m.nome);
        marca->append(m.peso, 0);
        marca->append(m.peso, topo);
        marca->setPen(
            QPen(m.padrao ? QColor(0, 128, 0) : m_erroGeral.darker(130), 2, m.padrao ? Qt::SolidLine : Qt::DashLine));
        chart->addSeries(marca);
        linhas.push_back(marca);
        // The axis is widened to take in every mark, even one far from the boxes weighed. Bins
        // from 9.92 to 10.14 with limits of 9.80 and 10.30 span 0.50 kg; the 4 % added on each
        // side gives 9.78 to 10.32.
        menor = std::min(menor, m.peso);
        maior = std::max(maior, m.peso);
    }
    const double folga = (maior - menor) * 0.04;

    auto *eixoX = new QValueAxis;
    eixoX->setTitleText(tr("Peso líquido (kg)"));
    eixoX->setRange(menor - folga, maior + folga);
    eixoX->setLabelFormat(QStringLiteral("%.2f"));
    eixoX->setTickCount(7);
    eixoY->setTitleText(tr("Caixas"));
    chart->addAxis(eixoX, Qt::AlignBottom);
    chart->addAxis(eixoY, Qt::AlignLeft);
    // Series and axes must both be in the chart before they are attached. Sharing the same two
    // axes puts the marks on the bins' scale.
    barras->attachAxis(eixoX);
    barras->attachAxis(eixoY);
    for (QLineSeries *l : linhas) {
        l->attachAxis(eixoX);
        l->attachAxis(eixoY);
    }
}

void TF_PainelTurno::desenhaRejeicoes()
{
    QChart *chart = chRejeicoes->chart();
    limpa(chart);
    chart->setTitle(tr("Rejeições por código de erro"));
    if (m_resumo.rejeicoes.empty()) {
        mostraFrase(chRejeicoes, tr("Nenhuma caixa rejeitada."));
        return;
    }
    // Two sets stacked, one per colour of the grid's legend, so each bar takes its code's colour.
    auto *geral = new QBarSet(tr("Erros gerais"));
    geral->setColor(m_erroGeral);
    auto *usada = new QBarSet(tr("Caixa já utilizada"));
    usada->setColor(m_caixaUsada);
    geral->setBorderColor(QColor(0x40, 0x40, 0x40));
    usada->setBorderColor(QColor(0x40, 0x40, 0x40));
    QStringList categorias;
    // The most frequent at the top: a horizontal chart draws its first category at the bottom.
    for (auto it = m_resumo.rejeicoes.rbegin(); it != m_resumo.rejeicoes.rend(); ++it) {
        // The label and the two values are added in the same pass, so the three lists stay matched
        // by position. One of the two values is 0, so the stacked bar is as long as the code's
        // count.
        categorias << RotuloRejeicao(it->codigo, it->registros);
        *geral << (it->cor == CorErro::CaixaUsada ? 0 : it->registros);
        *usada << (it->cor == CorErro::CaixaUsada ? it->registros : 0);
    }
    auto *series = new QHorizontalStackedBarSeries;
    series->append(geral);
    series->append(usada);
    series->setBarWidth(0.7);
    chart->addSeries(series);
    auto *eixoCodigos = new QBarCategoryAxis;
    // The axis ignores a category it already has, which would shift the bars after it; the code at
    // the start of each label tells them apart.
    eixoCodigos->append(categorias);
    QValueAxis *eixoRegistros = eixoContagem(m_resumo.rejeicoes.front().registros);
    chart->addAxis(eixoCodigos, Qt::AlignLeft);
    chart->addAxis(eixoRegistros, Qt::AlignBottom);
    series->attachAxis(eixoCodigos);
    series->attachAxis(eixoRegistros);
}

void TF_PainelTurno::desenhaPorHora()
{
    QChart *chart = chPorHora->chart();
    limpa(chart);
    chart->setTitle(tr("Caixas por hora"));
    // Starting values that no hour can have: ultima still at -1 after the loop means no box was
    // accepted or rejected, as on a day with only other records.
    int primeira = 24, ultima = -1, maximo = 0;
    for (int h = 0; h < 24; ++h) {
        const int n = m_resumo.aceitasPorHora[size_t(h)] + m_resumo.rejeitadasPorHora[size_t(h)];
        if (n > 0) {
            primeira = std::min(primeira, h);
            ultima = h;
            // The two sets are stacked, so the axis must fit their sum in an hour and not the
            // larger of them.
            maximo = std::max(maximo, n);
        }
    }
    if (ultima < 0) {
        mostraFrase(chPorHora, tr("Nenhuma caixa aceita ou rejeitada."));
        return;
    }
    auto *aceitas = new QBarSet(tr("Aceitas"));
    aceitas->setColor(QColor(0x5c, 0xa8, 0x5c));
    auto *rejeitadas = new QBarSet(tr("Rejeitadas"));
    rejeitadas->setColor(m_erroGeral);
    QStringList horas;
    // Hours before the first box and after the last are left out, but empty ones between them
    // stay: boxes at 6 and at 9 give 06h, 07h, 08h and 09h, the middle two without a bar.
    for (int h = primeira; h <= ultima; ++h) {
        horas << QStringLiteral("%1h").arg(h, 2, 10, QLatin1Char('0'));
        *aceitas << m_resumo.aceitasPorHora[size_t(h)];
        *rejeitadas << m_resumo.rejeitadasPorHora[size_t(h)];
    }
    auto *series = new QStackedBarSeries;
    series->append(aceitas);
    series->append(rejeitadas);
    chart->addSeries(series);
    auto *eixoHoras = new QBarCategoryAxis;
    eixoHoras->append(horas);
    QValueAxis *eixoCaixas = eixoContagem(maximo);
    chart->addAxis(eixoHoras, Qt::AlignBottom);
    chart->addAxis(eixoCaixas, Qt::AlignLeft);
    series->attachAxis(eixoHoras);
    series->attachAxis(eixoCaixas);
}

QImage TF_PainelTurno::Imagem()
{
    // A window that was not shown yet has no final style or layout; both are settled first, so the
    // picture has the right sizes.
    ensurePolished();
    if (QLayout *l = layout())
        l->activate();
    return grab().toImage();
}

void TF_PainelTurno::ImprimePdf(const QString &arquivo)
{
    QPdfWriter pdf(arquivo);
    pdf.setTitle(windowTitle() + QStringLiteral(" - ") + lblTitulo->text());
    pdf.setCreator(QStringLiteral("Produção Automática"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    // The page at the screen's resolution, so the texts have the sizes the panel laid out for.
    pdf.setResolution(logicalDpiX());
    QPainter painter;
    // begin fails when the file cannot be opened for writing, and the error leaves before anything
    // on the panel is touched.
    if (!painter.begin(&pdf))
        throw trumo::Error(tr("Não foi possível gravar o arquivo %1").arg(arquivo));
    ensurePolished();
    if (QLayout *l = layout())
        l->activate();
    // Drawn once as it is (vector shapes and text), then placed on the page: the charts drawn
    // straight through a scaled painter leave out the legend entries and colour keys they take
    // for off the page. The close button is the screen's, not the report's.
    const bool botao = btnFechar->isVisible();
    btnFechar->hide();
    QPicture desenho;
    {
        // The inner scope ends this painter, and with it the recording, before the picture is
        // drawn on the page.
        QPainter gravador(&desenho);
        render(&gravador, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    }
    btnFechar->setVisible(botao);
    const QRect pagina = pdf.pageLayout().paintRectPixels(pdf.resolution());
    // The smaller ratio is used for both directions, so the panel fits whole and keeps its shape:
    // 1180 by 760 on a page of 1000 by 700 gives 0.847 by width and 0.921 by height, and 0.847 is
    // taken.
    const double escala = std::min(double(pagina.width()) / width(), double(pagina.height()) / height());
    painter.scale(escala, escala);
    painter.drawPicture(0, 0, desenho);
    painter.end();
}
