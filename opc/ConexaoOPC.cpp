// The tag handshake of an "Asuan" line with its PLC: connecting, adding the items, writing the
// flags, polling a box's reading string, reconnecting and disconnecting.
#include "ConexaoOPC.h"

#include "Espera.h"
#include "OpcLogging.h"
#include "Rejeicao.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace opc {

using namespace trumo::erro;

namespace {

// A character code as the PLC sends it: a whole decimal number naming a character.
bool codigoDeCaractere(const QString &texto, char16_t &codigo)
{
    // Five digits are enough for 65535, and the limit keeps toInt() far from overflow: the largest
    // number that gets past it is 99999, which the range test below refuses.
    if (texto.isEmpty() || texto.size() > 5)
        return false;
    // Only the digits 0 to 9 pass, so signs, blanks and decimals are refused, which toInt() alone
    // would not do for "+65" or " 65". "65" gives "A", and so does "00065".
    for (const QChar c : texto)
        if (c < u'0' || c > u'9')
            return false;
    const int n = texto.toInt();
    // No NUL (the host's texts cannot hold it) and no half of a surrogate pair.
    if (n < 1 || n > 0xFFFF || QChar::isSurrogate(char32_t(n)))
        return false;
    codigo = char16_t(n);
    return true;
}

} // namespace

TConexaoOPC::TConexaoOPC(Monitor monitor) : m_monitor(std::move(monitor)) { }

TConexaoOPC::~TConexaoOPC()
{
    // Not counted as a stop: this only gives the handles back.
    desconecta(false);
}

// The arrays of Estado have 100 places, but only 0 to 31, 98 and 99 are in use; 32 to 97 would fit
// and are refused all the same. Methods test this before indexing with a caller's slot.
bool TConexaoOPC::slotValido(int slot)
{
    return (slot >= 0 && slot <= QtdeTagLeitura) || slot == SlotEscrita || slot == SlotIdentificador;
}

void TConexaoOPC::monitora(const QString &texto) const
{
    // Calling an empty std::function throws, so a connection built without a monitor has to skip
    // the call.
    if (m_monitor)
        m_monitor(texto);
}

// Builds "operation: reason", or "operation failed" when the library gives none. The library keeps
// reasons per thread, so this has to run on the thread whose call failed.
QString TConexaoOPC::motivoDaBiblioteca(const QString &operacao)
{
    const QString motivo = m_biblioteca.ultimoErro();
    return motivo.isEmpty() ? operacao + QStringLiteral(" failed") : operacao + QStringLiteral(": ") + motivo;
}

bool TConexaoOPC::desconectada() const
{
    // m_trava is not recursive: calling this while holding it would deadlock.
    QMutexLocker trava(&m_trava);
    return m_estado.desconectadaPelaParada;
}

Resultado TConexaoOPC::CarregaBiblioteca(const QString &pasta)
{
    if (m_biblioteca.carrega(pasta))
        return {};
    return {Acao::ErroComRegistro, ERROR_9994, m_biblioteca.erro()};
}

Resultado TConexaoOPC::ConectaServidorOPC(const QString &servidor)
{
    {
        // The server name is kept before anything can fail, so that Reconecta can try it again.
        // Clearing the stop flag here is why Reconecta watches the counter `paradas` and not this
        // flag.
        QMutexLocker trava(&m_trava);
        m_estado.servidor = servidor;
        m_estado.desconectadaPelaParada = false;
    }
    if (!m_biblioteca.carregada()) {
        qCWarning(lcPlc).noquote() << "no connection to" << servidor << "- the tag client library is not loaded";
        return {Acao::Erro, ERROR_9995, m_biblioteca.erro()};
    }

    // Buffering on, update rate 0, dead band 0, group and machine names empty.
    const int conexao = m_biblioteca.ConnectOPC(QString(), servidor, -1);
    // Taken before the steps below, which fail on the handle -1 and leave reasons of their own.
    const QString motivoConexao = conexao == -1 ? motivoDaBiblioteca(QStringLiteral("ConnectOPC")) : QString();
    // Asked only after a failed connection, since the kind describes a failure. A library that
    // does not tell kinds gives TipoDesconhecido, which ends in AvisoEParada further down.
    const bool ausente = conexao == -1 && m_biblioteca.tipoUltimoErro() == WTCLIENT_ERROR_UNREACHABLE;
    int taxa = 0;
    float bandaMorta = 0;
    const int grupo = m_biblioteca.AddOPCGroup(conexao, QString(), &taxa, &bandaMorta);
    const int n = m_biblioteca.NumberOfOPCItems(conexao);
    monitora(QStringLiteral("myconnectionhandle: ") + QString::number(conexao));
    monitora(QStringLiteral("mygrouphandle: ") + QString::number(grupo));
    monitora(QStringLiteral("mynumitems: ") + QString::number(n));
    monitora(QStringLiteral("mygrouphandle: ") + QString::number(grupo));
    QStringList nomes;
    // With n = -1 the loop does not run; with n = 250 it stops after 100 names. A name that cannot
    // be fetched is added as an empty text, so positions in the list still match the server's
    // indexes.
    for (int i = 1; i <= std::min(n, 100); ++i) {
        QString nome;
        m_biblioteca.GetOPCItemName(conexao, i - 1, nome);
        nomes << nome;
    }
    {
        // Handles are stored even when they are -1: that value is how the other methods recognise
        // that there is no connection.
        QMutexLocker trava(&m_trava);
        m_estado.myconnectionhandle = conexao;
        m_estado.mygrouphandle = grupo;
        m_estado.itensServidor = nomes;
    }

    // Has to come before the general test for -1, which is true in this case too and would stop
    // the station instead of letting it wait for the server.
    if (ausente) {
        qCWarning(lcPlc).noquote() << "no answer from" << servidor << ":" << motivoConexao;
        return {Acao::ServidorAusente, {}, motivoConexao};
    }
    if (conexao == -1) {
        qCWarning(lcPlc).noquote() << "no connection to" << servidor << ":" << motivoConexao;
        return {Acao::AvisoEParada, ERROR_9995, motivoConexao};
    }
    // The connection itself is open at this point and its handle is stored, so a later desconecta
    // still closes it.
    if (grupo == -1) {
        const QString motivo = motivoDaBiblioteca(QStringLiteral("AddOPCGroup"));
        qCWarning(lcPlc).noquote() << "no group on" << servidor << ":" << motivo;
        return {Acao::Erro, ERROR_9995, motivo};
    }
    qCInfo(lcPlc).noquote() << "connected to" << servidor << "(" << n << "registers listed)";
    return {};
}

Resultado TConexaoOPC::AdicionaItemOPC(const QString &nome, int slot)
{
    if (!slotValido(slot))
        return {Acao::ErroComRegistro, ERROR_9996, QStringLiteral("no slot %1").arg(slot)};
    int conexao, grupo;
    {
        QMutexLocker trava(&m_trava);
        // Name and count are recorded before the library is tried, so they include items that fail
        // or that wait for a connection. The count is of attempts, not of items the server
        // accepted.
        ++m_estado.mynumselecteditems;
        m_estado.nomes[slot] = nome;
        conexao = m_estado.myconnectionhandle;
        grupo = m_estado.mygrouphandle;
    }
    if (!m_biblioteca.carregada())
        return {Acao::ErroComRegistro, ERROR_9996, m_biblioteca.erro()};
    // Counts as success: the name kept above is enough for Reconecta to add the item later.
    if (conexao == -1)
        return {};
    // m_trava is not held during the library call, so a slow server does not hold up the threads
    // that read the fields.
    const int handle = m_biblioteca.AddOPCItem(conexao, grupo, nome);
    if (handle == -1) {
        const QString motivo = motivoDaBiblioteca(QStringLiteral("AddOPCItem \"%1\"").arg(nome));
        qCWarning(lcPlc).noquote() << "tag not added for slot" << slot << ":" << motivo;
        return {Acao::ErroComRegistro, ERROR_9996, motivo};
    }
    QMutexLocker trava(&m_trava);
    m_estado.myitemhandle[slot] = handle;
    return {};
}

Resultado TConexaoOPC::AdicionaItensOPC(const QString &TagWrite, const QString &TagIdent, const QString &TagRead,
    const std::function<void(const Resultado &)> &registraErro)
{
    // A failed item is reported and the sequence goes on, so one wrong tag name does not hide the
    // others.
    const auto adiciona = [&](const QString &nome, int slot) {
        const Resultado r = AdicionaItemOPC(nome, slot);
        if (!r.ok() && registraErro)
            registraErro(r);
    };
    adiciona(TagWrite, SlotEscrita);
    adiciona(TagIdent, SlotIdentificador);
    // The limit is included: 32 data tags, from "[0]" to "[31]", which with the two flags makes 34
    // items.
    for (int n = 0; n <= QtdeTagLeitura; ++n) {
        try {
            // What gets caught here is mainly an exception from `registraErro`; AdicionaItemOPC
            // reports its own failures as a Resultado.
            adiciona(TagRead + u'[' + QString::number(n) + u']', n);
        } catch (const std::exception &e) {
            return {Acao::ErroComRegistro, ERROR_9993, QString::fromLocal8Bit(e.what())};
        } catch (...) {
            return {Acao::ErroComRegistro, ERROR_9993, QStringLiteral("data tag %1 not added").arg(n)};
        }
    }
    return {};
}

Resultado TConexaoOPC::EscreveItemOPC(const QString &nome, int slot, const QString &valor)
{
    if (!slotValido(slot))
        return {Acao::Falha, {}, QStringLiteral("no slot %1").arg(slot)};
    if (!m_biblioteca.carregada())
        return {Acao::Falha, {}, QStringLiteral("%1 := %2 not written: %3").arg(nome, valor, m_biblioteca.erro())};
    int conexao, grupo, item;
    {
        // The three handles are copied under one lock so that they belong to the same connection,
        // even if another thread disconnects or reconnects meanwhile.
        QMutexLocker trava(&m_trava);
        conexao = m_estado.myconnectionhandle;
        grupo = m_estado.mygrouphandle;
        item = m_estado.myitemhandle[slot];
    }
    // Tested after the library check: a library that is not loaded gives Falha, a mere lack of
    // connection counts as nothing to do.
    if (conexao == -1)
        return {};
    if (m_biblioteca.WriteOPCItem(conexao, grupo, item, valor) == 0)
        return {};
    const QString motivo = motivoDaBiblioteca(QStringLiteral("WriteOPCItem %1 := %2").arg(nome, valor));
    qCWarning(lcPlc).noquote() << motivo;
    return {Acao::Falha, {}, motivo};
}

// Unlike EscreveItemOPC, this does not treat a missing connection as success: the read goes out
// with handle -1 and fails. GetValue relies on that to notice a disconnection in the middle of a
// poll.
bool TConexaoOPC::LeItemOPC(int slot, QString &texto, QString *motivo)
{
    texto.clear();
    if (!slotValido(slot)) {
        if (motivo)
            *motivo = QStringLiteral("no slot %1").arg(slot);
        return false;
    }
    if (!m_biblioteca.carregada()) {
        if (motivo)
            *motivo = m_biblioteca.erro();
        return false;
    }
    int conexao, grupo, item;
    {
        QMutexLocker trava(&m_trava);
        conexao = m_estado.myconnectionhandle;
        grupo = m_estado.mygrouphandle;
        item = m_estado.myitemhandle[slot];
    }
    qint64 marcaTempo = 0;
    int qualidade = 0;
    const int r = m_biblioteca.ReadOPCItem(conexao, grupo, item, texto, &marcaTempo, &qualidade);
    double data = 0;
    m_biblioteca.ConvertFileTimeToVBDate(marcaTempo, &data);
    {
        // Stored after a failed read too, and then the slot's text is empty. Time stamp and
        // quality are single fields that each read overwrites, whatever its slot.
        QMutexLocker trava(&m_trava);
        m_estado.myitemdata[slot] = texto;
        m_estado.myquality = qualidade;
        m_estado.mytimestamp = data;
    }
    if (r != 0 && motivo)
        *motivo = motivoDaBiblioteca(QStringLiteral("ReadOPCItem slot %1").arg(slot));
    return r == 0;
}

// Reads the flag first and the 32 data slots only when it is exactly "1". After each failed read
// it asks whether a stop caused it: a stop is reported as `desconectada` without an error,
// anything else as ErroDaCaixa.
Leitura TConexaoOPC::GetValue()
{
    Leitura leitura;
    if (desconectada()) {
        leitura.desconectada = true;
        return leitura;
    }
    monitora(QStringLiteral("Inicio GetValue(PLC)"));
    monitora(
        QStringLiteral("Info: Aguardando DSR = Valida DTR = 1 para inciar leitura da tag's \"GetValue myitemdata99\""));
    // Starts as "0" so that a failed flag read, which does not return at once, leaves at the flag
    // test below with its error already set and no data read.
    QString flag = QStringLiteral("0");
    QString texto, motivo;
    if (LeItemOPC(SlotIdentificador, texto, &motivo)) {
        flag = texto;
        monitora(QStringLiteral("Valor DTR(PLC) Dentro For: ") + flag);
        monitora(QStringLiteral("Valor DTR(PLC) Fora: ") + flag);
        monitora(QStringLiteral("Pesar DTR(PLC): Fora ") + flag);
    } else if (desconectada()) {
        leitura.desconectada = true;
        return leitura;
    } else {
        qCWarning(lcPlc).noquote() << "PLC flag not read:" << motivo;
        leitura.resultado = {Acao::ErroDaCaixa, ERROR_9996, motivo};
        leitura.chamadaFalhou = true;
    }
    monitora(QStringLiteral("GetValue Posições 0 - 31"));
    if (flag != QLatin1String("1"))
        return leitura;

    monitora(QStringLiteral("Try Peso"));
    for (int slot = 0; slot <= QtdeTagLeitura; ++slot) {
        if (!LeItemOPC(slot, texto, &motivo)) {
            if (desconectada()) {
                // Starts afresh to throw away the characters collected so far: a stopped turn has
                // nothing to record.
                leitura = Leitura();
                leitura.desconectada = true;
                return leitura;
            }
            qCWarning(lcPlc).noquote() << "box data not read:" << motivo;
            leitura.resultado = {Acao::ErroDaCaixa, ERROR_9997, motivo};
            leitura.chamadaFalhou = true;
            return leitura;
        }
        // An empty slot adds nothing and is no error, so the text can be shorter than 32
        // characters: slots holding "72", "" and "105" give "Hi".
        if (!texto.isEmpty()) {
            char16_t codigo = 0;
            if (!codigoDeCaractere(texto, codigo)) {
                const QString porque
                    = QStringLiteral("slot %1 holds \"%2\", not a character code").arg(slot).arg(texto);
                qCWarning(lcPlc).noquote() << "box data not read:" << porque;
                // chamadaFalhou stays false: the PLC did answer, so connecting again would not
                // help.
                leitura.resultado = {Acao::ErroDaCaixa, ERROR_9997, porque};
                return leitura;
            }
            leitura.texto += QChar(codigo);
        }
        if (slot == 0)
            monitora(QStringLiteral("Linha Peso myitemdata0: ") + texto);
        monitora(QStringLiteral("\"GetValue myitemdata%1\" : valor retornado ").arg(slot) + texto);
    }
    return leitura;
}

// Closes the connection once, whichever threads ask. The first caller takes the handles under the
// lock and resets them; a second one finds -1 and returns. Server and item names stay in m_estado
// for Reconecta.
void TConexaoOPC::desconecta(bool pelaParada)
{
    Estado antes;
    {
        QMutexLocker trava(&m_trava);
        // Done before the test for a connection, so that a stop counts even when nothing is
        // connected, for instance while Reconecta is between two connections.
        if (pelaParada) {
            m_estado.desconectadaPelaParada = true;
            ++m_estado.paradas;
        }
        if (m_estado.myconnectionhandle == -1) {
            // The count needs its reset here too: 34 items named while the server was absent are
            // added again by Reconecta, and would otherwise count as 68.
            m_estado.mynumselecteditems = 0;
            return;
        }
        // The copy lets the slow removals below run without m_trava, which the reading thread
        // needs.
        antes = m_estado;
        m_estado.myconnectionhandle = -1;
        m_estado.mygrouphandle = 0;
        m_estado.mynumselecteditems = 0;
        m_estado.myitemhandle.fill(0);
    }
    // The handles are dropped first, so that a poll still running fails at once instead of
    // reading from a connection on its way out.
    for (int slot = 0; slot < int(antes.myitemhandle.size()); ++slot)
        if (antes.myitemhandle[slot] > 0)
            m_biblioteca.RemoveOPCItem(antes.myconnectionhandle, antes.mygrouphandle, antes.myitemhandle[slot]);
    // Items go before their group and the group before the connection, as each call needs the
    // handle of the one that holds it.
    m_biblioteca.RemoveOPCGroup(antes.myconnectionhandle, antes.mygrouphandle);
    m_biblioteca.DisconnectOPC(antes.myconnectionhandle);
    qCInfo(lcPlc).noquote() << "disconnected from" << antes.servidor;
}

void TConexaoOPC::DesconectarThread()
{
    // The flag has to be set before the wake-up: a thread leaving AguardaIntervalo then finds the
    // stop already made.
    desconecta(true);
    Acorda();
}

// Closes what is left of the old connection, connects and adds the items again, giving up at the
// first failure. Whatever was opened before a failure stays open until the next call or a
// disconnection.
bool TConexaoOPC::Reconecta(QString *motivo)
{
    QString servidor;
    std::array<QString, 100> nomes;
    quint64 paradas;
    {
        QMutexLocker trava(&m_trava);
        if (m_estado.desconectadaPelaParada) {
            if (motivo)
                *motivo = QStringLiteral("the station was stopped");
            return false;
        }
        servidor = m_estado.servidor;
        nomes = m_estado.nomes;
        // Compared at the end to notice a stop made meanwhile. The flag would not do, because
        // ConectaServidorOPC clears it; the counter only goes up.
        paradas = m_estado.paradas;
    }
    // Comes first because ConectaServidorOPC overwrites the stored handles, and the old connection
    // could then no longer be closed.
    desconecta(false);
    Resultado r = ConectaServidorOPC(servidor);
    // A null name marks a slot that was never named; an empty but non-null one would be added.
    for (int slot = 0; r.ok() && slot < int(nomes.size()); ++slot)
        if (slotValido(slot) && !nomes[slot].isNull())
            r = AdicionaItemOPC(nomes[slot], slot);
    bool parada;
    {
        QMutexLocker trava(&m_trava);
        parada = m_estado.paradas != paradas;
    }
    if (parada) {
        // The station stopped meanwhile: the new connection goes the way of the old one.
        desconecta(true);
        // Replaces even a successful result, so the caller does not carry on with a connection
        // that was just closed.
        r = {Acao::Falha, {}, QStringLiteral("the station was stopped")};
    }
    if (!r.ok() && motivo)
        *motivo = r.motivo;
    if (r.ok())
        qCInfo(lcPlc).noquote() << "connected again to" << servidor;
    return r.ok();
}

void TConexaoOPC::AguardaIntervalo(std::chrono::milliseconds intervalo)
{
    // Held from here until the wait itself releases it. Acorda needs the same lock, so a wake-up
    // cannot slip in between the test and the wait and get lost. desconectada() takes m_trava
    // inside this lock; never nest them the other way round.
    QMutexLocker trava(&m_esperaTrava);
    // Only a change after this point ends the wait, so an Acorda made earlier is not remembered.
    // Comparing the counter also keeps a spurious wake-up from ending the wait early.
    const quint64 despertares = m_despertares;
    // One deadline for the whole wait: going round the loop again does not restart the interval.
    QDeadlineTimer prazo(intervalo);
    // A stop, once made, ends every later wait too.
    while (despertares == m_despertares && !desconectada())
        if (!trumo::AguardaCondicao(m_espera, m_esperaTrava, prazo))
            break;
}

void TConexaoOPC::Acorda()
{
    QMutexLocker trava(&m_esperaTrava);
    ++m_despertares;
    m_espera.wakeAll();
}

bool TConexaoOPC::bibliotecaCarregada() const
{
    return m_biblioteca.carregada();
}

int TConexaoOPC::myconnectionhandle() const
{
    QMutexLocker trava(&m_trava);
    return m_estado.myconnectionhandle;
}

int TConexaoOPC::mygrouphandle() const
{
    QMutexLocker trava(&m_trava);
    return m_estado.mygrouphandle;
}

int TConexaoOPC::mynumselecteditems() const
{
    QMutexLocker trava(&m_trava);
    return m_estado.mynumselecteditems;
}

// Gives 0 for a slot out of use as well as for one whose item was not added, so 0 does not tell
// the two apart.
int TConexaoOPC::myitemhandle(int slot) const
{
    QMutexLocker trava(&m_trava);
    return slotValido(slot) ? m_estado.myitemhandle[slot] : 0;
}

// The text of the slot's last read, empty if that read failed. It outlives a disconnection, since
// desconecta does not clear it.
QString TConexaoOPC::myitemdata(int slot) const
{
    QMutexLocker trava(&m_trava);
    return slotValido(slot) ? m_estado.myitemdata[slot] : QString();
}

double TConexaoOPC::mytimestamp() const
{
    QMutexLocker trava(&m_trava);
    return m_estado.mytimestamp;
}

// Belongs to the latest read of whichever slot, so during a poll it changes from one slot to the
// next.
int TConexaoOPC::myquality() const
{
    QMutexLocker trava(&m_trava);
    return m_estado.myquality;
}

// Replaced at each connection attempt made with the library loaded, so after a failed one the
// earlier server's names are gone.
QStringList TConexaoOPC::itensServidor() const
{
    QMutexLocker trava(&m_trava);
    return m_estado.itensServidor;
}

} // namespace opc
