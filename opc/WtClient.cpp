// libwtclient: the tag client of "Asuan" lines over Modbus TCP. Behaviour and formats: wtclient.h.
#include "wtclient.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <modbus/modbus.h>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

constexpr int kMaxRegistrosPorLeitura = 125; // the most one Modbus read may ask for
// The address space has 65536 registers, 0 to 65535, so a count can reach kUltimoRegistro + 1
// while an address cannot.
constexpr int kUltimoRegistro = 65535;
constexpr int kTimeoutPadraoMs = 500;

// What an item handle stands for inside one connection: a register, the group it was added to, and
// how a read turns its value into text.
struct Item
{
    // Handle of the owning group. Reads, writes and removals compare it with the group the caller
    // passes, so an item handle works only together with its own group.
    int32_t grupo = 0;
    int endereco = 0;
    // Affects only the text of a read; a write sends the number in the same way for both sorts of
    // item.
    bool caractere = false;
};

// One Modbus TCP connection with its groups and items. It is held by shared_ptr: the map has one
// reference and each running call another, so removing it from the map cannot free it under a
// call.
struct Conexao
{
    // Also cleans up after a ConnectOPC that fails once ctx exists. A lost connection was already
    // closed by falhaModbus, so only its context is freed here.
    ~Conexao()
    {
        if (ctx) {
            if (!perdida)
                modbus_close(ctx);
            modbus_free(ctx);
        }
    }

    // Guards the fields below once the connection is in g_conexoes.
    std::mutex chamada; // one call at a time on a connection
    modbus_t *ctx = nullptr;
    std::string servidor;
    // Set by falhaModbus and not cleared again; from then on naConexao refuses calls before they
    // touch ctx.
    bool perdida = false;
    // The last request got no reply in time (until one gets a reply again).
    bool semResposta = false;
    std::set<int32_t> grupos;
    std::map<int32_t, Item> itens;
    // Count from the last completed contaRegistros. -1 means never counted, which differs from 0,
    // a server that refuses register 0.
    int32_t listados = -1;
};

// Guards g_conexoes only. It is released before a connection's own mutex is taken, so a slow
// request on one connection does not hold up lookups of the others.
std::mutex g_registro;
std::map<int32_t, std::shared_ptr<Conexao>> g_conexoes;
// One counter serves connections, groups and items, so a handle of one kind is not mistaken for
// another. It is atomic because callers hold different connection mutexes, or none at all in
// ConnectOPC.
std::atomic<int32_t> g_proximoHandle {1};
// Kept per thread so that a failure on another thread cannot replace the reason before the caller
// asks for it. A successful call does not clear it, so it has meaning only right after a failure.
thread_local std::string g_ultimoErro;
thread_local int32_t g_ultimoTipo = WTCLIENT_ERROR_NONE;

// Records the reason and kind, then returns the failure code, so that an operation can fail with a
// single return statement.
int32_t falha(std::string motivo, int32_t tipo = WTCLIENT_ERROR_INVALID)
{
    g_ultimoErro = std::move(motivo);
    g_ultimoTipo = tipo;
    return WTCLIENT_FAILURE;
}

int32_t novoHandle()
{
    return g_proximoHandle.fetch_add(1);
}

std::string_view apara(std::string_view s)
{
    const auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && branco(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && branco(s.back()))
        s.remove_suffix(1);
    return s;
}

// A whole decimal number made only of digits (and an optional leading minus when allowed).
std::optional<long> numero(std::string_view s, bool negativo = false)
{
    // The view is only narrowed, not copied, so the caller's text must outlive the call.
    s = apara(s);
    if (s.empty() || (!negativo && s.front() == '-') || s.front() == '+')
        return std::nullopt;
    long v = 0;
    const auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that does not fit, so the end is checked too: "12a"
    // parses as 12 but is refused. A number too large for long comes back as an error and is
    // refused as well.
    if (erro != std::errc() || fim != s.data() + s.size())
        return std::nullopt;
    return v;
}

int timeoutMs()
{
    // Evaluated once, at the first connection; changing the variable later in the process has no
    // effect. Text that is not a number, or one outside 10 to 60000, gives the default.
    static const int ms = [] {
        const char *v = std::getenv("WTCLIENT_TIMEOUT_MS");
        if (!v)
            return kTimeoutPadraoMs;
        const auto n = numero(v);
        return n && *n >= 10 && *n <= 60000 ? int(*n) : kTimeoutPadraoMs;
    }();
    return ms;
}

struct Endereco
{
    std::string host;
    std::string porta;
};

// Splits a server name into host and port, without looking the host up. "plc:1502" gives "plc" and
// "1502"; "[::1]:1502" gives "::1" and "1502".
std::optional<Endereco> enderecoServidor(std::string_view nome)
{
    nome = apara(nome);
    Endereco e;
    std::string_view resto;
    if (!nome.empty() && nome.front() == '[') {
        const auto fecha = nome.find(']');
        if (fecha == std::string_view::npos)
            return std::nullopt;
        // The brackets are dropped, since the resolver expects the bare address. For "[::1]" the
        // closing bracket is at 4, so 3 characters are taken from position 1.
        e.host = std::string(nome.substr(1, fecha - 1));
        resto = nome.substr(fecha + 1);
        if (!resto.empty() && resto.front() != ':')
            return std::nullopt;
    } else {
        const auto doisPontos = nome.find(':');
        if (doisPontos != std::string_view::npos && nome.find(':', doisPontos + 1) != std::string_view::npos)
            return std::nullopt; // an IPv6 address needs its brackets
        // Without a colon doisPontos is npos, and substr then takes the whole name.
        e.host = std::string(nome.substr(0, doisPontos));
        if (doisPontos != std::string_view::npos)
            resto = nome.substr(doisPontos);
    }
    if (e.host.empty())
        return std::nullopt;
    if (resto.empty()) {
        e.porta = "502";
        return e;
    }
    // resto still begins with its colon, which is skipped here. A name ending in the colon, such
    // as "plc:", leaves empty text and is refused instead of falling back to 502.
    const auto porta = numero(resto.substr(1));
    if (!porta || *porta < 1 || *porta > 65535)
        return std::nullopt;
    e.porta = std::to_string(*porta);
    return e;
}

// "addr" or "addr[n]" -> the register and whether it is a character register.
std::optional<Item> itemDoNome(std::string_view nome)
{
    nome = apara(nome);
    Item item;
    std::string_view base = nome;
    long deslocamento = 0;
    if (!nome.empty() && nome.back() == ']') {
        const auto abre = nome.find('[');
        if (abre == std::string_view::npos)
            return std::nullopt;
        // For "200[3]" the bracket is at 3 and the size is 6, so one character, "3", is taken. An
        // empty index, "200[]", is refused by numero.
        const auto n = numero(nome.substr(abre + 1, nome.size() - abre - 2));
        if (!n)
            return std::nullopt;
        deslocamento = *n;
        base = nome.substr(0, abre);
        // The brackets alone make it a character item: "200[0]" and "200" are the same register
        // but can read as different text.
        item.caractere = true;
    }
    const auto endereco = numero(base);
    if (!endereco || *endereco + deslocamento > kUltimoRegistro)
        return std::nullopt;
    item.endereco = int(*endereco + deslocamento);
    return item;
}

// Returns a reference of its own, or null for an unknown handle; the connection stays alive for as
// long as the caller keeps it.
std::shared_ptr<Conexao> conexaoDe(int32_t handle)
{
    std::lock_guard lock(g_registro);
    const auto it = g_conexoes.find(handle);
    return it == g_conexoes.end() ? nullptr : it->second;
}

// libmodbus numbers the exceptions a server can reply with consecutively, so a range test covers
// them. Such an error is still an answer: the link works and the server refused the request.
bool excecaoModbus(int e)
{
    return e >= EMBXILFUN && e <= EMBXGTAR;
}

bool erroDeProtocolo(int e)
{
    return e == EMBBADCRC || e == EMBBADDATA || e == EMBBADEXC || e == EMBUNKEXC || e == EMBMDATA || e == EMBBADSLAVE;
}

// A failed Modbus request: a refused address or value leaves the connection as it is; a late
// or garbled reply is flushed so that the next request starts clean; anything else means the
// connection is gone, and it stays gone until the caller connects again.
int32_t falhaModbus(Conexao &c, const char *acao)
{
    // Taken first, because the string building and the libmodbus calls below may change errno.
    // Callers must come here straight after the failed request.
    const int e = errno;
    std::string motivo = std::string(acao) + " on " + c.servidor + ": " + modbus_strerror(e);
    if (excecaoModbus(e))
        return falha(std::move(motivo), WTCLIENT_ERROR_SERVER);
    if (e == EMBBADDATA) {
        // A late reply to an earlier request that timed out came first; this request's own
        // reply is still on its way: take it out of the way too, so the next request is in step.
        uint8_t resposta[MODBUS_TCP_MAX_ADU_LENGTH];
        modbus_receive_confirmation(c.ctx, resposta);
        modbus_flush(c.ctx);
        return falha(std::move(motivo), WTCLIENT_ERROR_UNREACHABLE);
    }
    if (e == ETIMEDOUT || erroDeProtocolo(e)) {
        // Only a time-out marks the server as silent. A garbled reply leaves the flag as it was.
        c.semResposta = c.semResposta || e == ETIMEDOUT;
        modbus_flush(c.ctx);
        return falha(std::move(motivo), e == ETIMEDOUT ? WTCLIENT_ERROR_UNREACHABLE : WTCLIENT_ERROR_SERVER);
    }
    // Marks the connection before closing its socket, so that later calls stop in naConexao and
    // the destructor does not close it again.
    c.perdida = true;
    modbus_close(c.ctx);
    return falha(motivo + " (connection lost)", WTCLIENT_ERROR_UNREACHABLE);
}

// Runs `f` on the connection, one call at a time; fails at once on a lost connection.
template <typename F> int32_t naConexao(int32_t handle, F &&f)
{
    // Declared before the lock so that it is destroyed after it: the mutex belongs to the
    // connection and must be released before the last reference may free it.
    const auto c = conexaoDe(handle);
    if (!c)
        return falha("no connection " + std::to_string(handle));
    // The mutex is not recursive, so `f` must not call an exported operation on the same
    // connection. That is why GetOPCItemName uses contaRegistros directly.
    std::lock_guard lock(c->chamada);
    if (c->perdida)
        return falha("the connection to " + c->servidor + " was lost", WTCLIENT_ERROR_UNREACHABLE);
    return f(*c);
}

int lerRegistros(Conexao &c, int endereco, int quantidade, uint16_t *destino)
{
    const int n = modbus_read_registers(c.ctx, endereco, quantidade, destino);
    // An exception reply clears the flag as well, since a server that refuses an address is
    // answering.
    if (n != -1 || excecaoModbus(errno))
        c.semResposta = false;
    return n;
}

// The registers served consecutively from address 0.
int32_t contaRegistros(Conexao &c)
{
    // The values read are thrown away; only whether the server accepts each block matters.
    uint16_t buffer[kMaxRegistrosPorLeitura];
    int32_t total = 0;
    while (total <= kUltimoRegistro) {
        // Shortens the final block so that no request passes address 65535: after 524 full blocks
        // total is 65500, and 36 registers remain.
        const int bloco = std::min(kMaxRegistrosPorLeitura, kUltimoRegistro + 1 - total);
        if (lerRegistros(c, total, bloco, buffer) == bloco) {
            total += bloco;
            continue;
        }
        if (!excecaoModbus(errno))
            return falhaModbus(c, "listing the registers");
        // The server refuses part of this block: find how much of it it serves.
        int servidos = 0, recusado = bloco;
        // Invariant: the first `servidos` registers of the block are served, and a read of
        // `recusado` of them is refused. With registers 0 to 299 served, the block at 250 is
        // refused, then sizes 62, 31, 46, 54, 50, 52 and 51 are tried; it ends with servidos at 50
        // and a total of 300.
        while (recusado - servidos > 1) {
            const int meio = (servidos + recusado) / 2;
            if (lerRegistros(c, total, meio, buffer) == meio)
                servidos = meio;
            else if (excecaoModbus(errno))
                recusado = meio;
            else
                return falhaModbus(c, "listing the registers");
        }
        total += servidos;
        break;
    }
    // Reached only when the count is complete, so a count broken off by an error keeps the
    // previous one.
    c.listados = total;
    return total;
}

int64_t fileTimeAgora()
{
    using namespace std::chrono;
    // 100 ns units between 1601-01-01 and 1970-01-01.
    constexpr int64_t kDe1601a1970 = 116444736000000000LL;
    // Nanoseconds divided by 100 give file time units: one second after 1970 adds 10000000.
    const auto desde1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return kDe1601a1970 + desde1970 / 100;
}

// The text of a register read through an item (see wtclient.h).
std::string textoDoRegistro(const Item &item, uint16_t valor)
{
    // A plain item is a number whatever its value: 0x4142 reads "16706" here, but "AB" through an
    // indexed item.
    if (!item.caractere)
        return std::to_string(valor);
    if (valor == 0)
        return {};
    if (valor <= 255)
        return std::to_string(valor);
    std::string texto;
    // The bytes are passed on unchanged, with no conversion of character set. 0x0100 gives a
    // single character of code 1, because its low byte is zero.
    for (const unsigned char byte : {static_cast<unsigned char>(valor >> 8), static_cast<unsigned char>(valor & 0xff)})
        if (byte)
            texto += char(byte);
    return texto;
}

// Copies all or nothing: text that does not fit leaves `destino` untouched and returns -1. "AB"
// needs a size of 3. The size is tested for less than 1 first, since a negative one would turn
// huge when cast to size_t.
int32_t copia(const std::string &texto, char *destino, int32_t tamanho)
{
    if (!destino || tamanho < 1 || texto.size() + 1 > size_t(tamanho))
        return -1;
    std::memcpy(destino, texto.c_str(), texto.size() + 1);
    return int32_t(texto.size());
}

// Whether the server's host can be found, asked as libmodbus asks when it connects: libmodbus
// reports a name that does not resolve as a refused connection, which would pass a misspelt
// name for a PLC that is away.
int32_t resolve(const Endereco &e, const std::string &servidor)
{
    // Zero-initialised because getaddrinfo requires the unused fields of the hints to be zero or
    // null.
    addrinfo dicas {};
#ifdef AI_ADDRCONFIG
    dicas.ai_flags = AI_ADDRCONFIG;
#endif
    dicas.ai_family = AF_UNSPEC;
    dicas.ai_socktype = SOCK_STREAM;
    addrinfo *lista = nullptr;
    const int r = getaddrinfo(e.host.c_str(), e.porta.c_str(), &dicas, &lista);
    // Only the outcome matters here, so the addresses are released at once.
    if (lista)
        freeaddrinfo(lista);
    if (r == 0)
        return 0;
    std::string motivo = "server " + servidor + ": " + gai_strerror(r);
    // Sorts the resolver's errors into names that cannot work, where retrying is pointless, and
    // lookups that may succeed later.
    switch (r) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
    case EAI_SERVICE:
    case EAI_FAMILY:
        return falha(std::move(motivo), WTCLIENT_ERROR_INVALID);
    default:
        // A name server that does not answer now (EAI_AGAIN and the like) may answer later.
        return falha(std::move(motivo), WTCLIENT_ERROR_UNREACHABLE);
    }
}

} // namespace

extern "C" {

WTCLIENT_API int32_t ConnectOPC(const char * /*machine*/, const char *server, int32_t /*buffering*/)
{
    const auto endereco = enderecoServidor(server ? server : "");
    if (!endereco)
        return falha(std::string("invalid server name \"") + (server ? server : "") + "\" (host:port expected)");
    auto c = std::make_shared<Conexao>();
    c->servidor = endereco->host + ":" + endereco->porta;
    // resolve has already recorded the reason and its kind, so only the failure code is passed on.
    if (resolve(*endereco, c->servidor) != 0)
        return WTCLIENT_FAILURE;
    c->ctx = modbus_new_tcp_pi(endereco->host.c_str(), endereco->porta.c_str());
    if (!c->ctx)
        return falha("server " + c->servidor + ": " + modbus_strerror(errno));
    const int ms = timeoutMs();
    // libmodbus takes seconds and microseconds separately, with the microseconds below one
    // million: 2500 ms becomes 2 s and 500000 us. Set before modbus_connect, which uses the
    // response time-out as its own limit.
    modbus_set_response_timeout(c->ctx, uint32_t(ms / 1000), uint32_t(ms % 1000) * 1000);
    modbus_set_byte_timeout(c->ctx, uint32_t(ms / 1000), uint32_t(ms % 1000) * 1000);
    if (modbus_connect(c->ctx) == -1)
        return falha("connecting to " + c->servidor + ": " + modbus_strerror(errno), WTCLIENT_ERROR_UNREACHABLE);
    const int32_t handle = novoHandle();
    // The connection is published only once it works, and g_registro is not held while connecting,
    // so a slow server does not block calls on other connections.
    std::lock_guard lock(g_registro);
    g_conexoes.emplace(handle, std::move(c));
    return handle;
}

WTCLIENT_API int32_t AddOPCGroup(
    int32_t connection, const char * /*name*/, int32_t * /*updateRate*/, float * /*deadBand*/)
{
    // Sends nothing to the server, yet goes through naConexao, so a lost connection refuses new
    // groups too.
    return naConexao(connection, [](Conexao &c) {
        const int32_t grupo = novoHandle();
        c.grupos.insert(grupo);
        return grupo;
    });
}

WTCLIENT_API int32_t NumberOfOPCItems(int32_t connection)
{
    return naConexao(connection, [](Conexao &c) { return contaRegistros(c); });
}

WTCLIENT_API int32_t GetOPCItemName(int32_t connection, int32_t index, char *name, int32_t size)
{
    return naConexao(connection, [&](Conexao &c) {
        // The list is counted only if no count has completed; after that the remembered count is
        // used, even if the server has changed since. contaRegistros has already recorded its own
        // failure.
        if (c.listados < 0 && contaRegistros(c) < 0)
            return WTCLIENT_FAILURE;
        if (index < 0 || index >= c.listados)
            return falha(
                "item " + std::to_string(index) + " is not in the server's list of " + std::to_string(c.listados));
        const int32_t n = copia(std::to_string(index), name, size);
        return n < 0 ? falha("buffer too small for the item name") : n;
    });
}

WTCLIENT_API int32_t AddOPCItem(int32_t connection, int32_t group, const char *name)
{
    // Adding the same name twice gives two independent items with their own handles. While
    // semResposta is set this call refuses, so another request, such as a count or a read of an
    // existing item, must get a reply before items can be added again.
    return naConexao(connection, [&](Conexao &c) {
        if (!c.grupos.count(group))
            return falha("no group " + std::to_string(group));
        const auto item = itemDoNome(name ? name : "");
        if (!item)
            return falha(std::string("invalid item name \"") + (name ? name : "") + "\"");
        // A server that let the last request time out would make each of a set-up's items
        // wait as long again.
        if (c.semResposta)
            return falha("the server " + c.servidor + " is not answering", WTCLIENT_ERROR_UNREACHABLE);
        uint16_t valor = 0;
        // The value is not used: the read only proves that the server serves the register.
        if (lerRegistros(c, item->endereco, 1, &valor) != 1)
            return falhaModbus(c, ("register " + std::to_string(item->endereco)).c_str());
        Item novo = *item;
        novo.grupo = group;
        const int32_t handle = novoHandle();
        c.itens.emplace(handle, novo);
        return handle;
    });
}

WTCLIENT_API int32_t ReadOPCItem(
    int32_t connection, int32_t group, int32_t item, char *value, int32_t size, int64_t *timestamp, int32_t *quality)
{
    // The outputs get their failure values before any check, so every failing path below leaves
    // them that way. `timestamp` is not touched on failure.
    if (value && size > 0)
        value[0] = '\0';
    if (quality)
        *quality = WTCLIENT_QUALITY_COMM_FAILURE;
    return naConexao(connection, [&](Conexao &c) {
        const auto it = c.itens.find(item);
        if (it == c.itens.end() || it->second.grupo != group)
            return falha("no item " + std::to_string(item) + " in group " + std::to_string(group));
        uint16_t valor = 0;
        if (lerRegistros(c, it->second.endereco, 1, &valor) != 1)
            return falhaModbus(c, ("reading register " + std::to_string(it->second.endereco)).c_str());
        // A null or too small buffer is noticed only here, after the device was read; the quality
        // then still says communication failure.
        if (copia(textoDoRegistro(it->second, valor), value, size) < 0)
            return falha("buffer too small for the item value");
        if (timestamp)
            *timestamp = fileTimeAgora();
        if (quality)
            *quality = WTCLIENT_QUALITY_GOOD;
        return 0;
    });
}

WTCLIENT_API int32_t ConvertFileTimeToVBDate(int64_t fileTime, double *date)
{
    if (!date || fileTime < 0)
        return falha("invalid file time");
    constexpr int64_t kSegundosDe1601a1970 = 11644473600LL;
    constexpr double kDiasDe1899a1970 = 25569.0; // 1899-12-30 to 1970-01-01
    // The file time is not negative here, so the division rounds down and the remainder is the
    // fraction of a second.
    const int64_t segundos = fileTime / 10000000 - kSegundosDe1601a1970;
    const double fracao = double(fileTime % 10000000) / 1e7;
    const time_t t = time_t(segundos);
    // Only the zone's offset from UTC at that moment, daylight saving included, is taken from this
    // structure; the date itself is computed from the seconds.
    std::tm local {};
    if (!localtime_r(&t, &local))
        return falha("file time out of range");
    const double locais = double(segundos + local.tm_gmtoff) + fracao;
    // floor, not truncation, keeps the time of day positive before 1970: six hours before it is
    // -0.25 days, giving day -1 and 0.75, hence 25568.75.
    const double dias = std::floor(locais / 86400.0);
    const double hora = (locais - dias * 86400.0) / 86400.0;
    const double ole = dias + kDiasDe1899a1970;
    // OLE dates before 1899-12-30 count the day backwards and the time of day forwards.
    *date = ole >= 0 ? ole + hora : ole - hora;
    return 0;
}

WTCLIENT_API int32_t WriteOPCItem(int32_t connection, int32_t group, int32_t item, const char *value, int32_t reserved)
{
    return naConexao(connection, [&](Conexao &c) {
        if (reserved != 0)
            return falha("unsupported write mode");
        const auto it = c.itens.find(item);
        if (it == c.itens.end() || it->second.grupo != group)
            return falha("no item " + std::to_string(item) + " in group " + std::to_string(group));
        const auto n = numero(value ? value : "", true);
        // Accepts both the signed and the unsigned range of 16 bits. The mask below then gives the
        // register pattern: -1 is sent as 65535 and -32768 as 32768.
        if (!n || *n < -32768 || *n > 65535)
            return falha(std::string("not a register value: \"") + (value ? value : "") + "\"");
        // If this request times out, the device may still have carried out the write; the failure
        // says only that no confirmation came.
        if (modbus_write_register(c.ctx, it->second.endereco, uint16_t(*n & 0xffff)) != 1)
            return falhaModbus(c, ("writing register " + std::to_string(it->second.endereco)).c_str());
        // Writes do not pass through lerRegistros, so the flag is cleared here once a write is
        // confirmed.
        c.semResposta = false;
        return 0;
    });
}

WTCLIENT_API int32_t RemoveOPCItem(int32_t connection, int32_t group, int32_t item)
{
    // Does not use naConexao, because removal needs no request to the server and must also work on
    // a lost connection.
    const auto c = conexaoDe(connection);
    if (!c)
        return falha("no connection " + std::to_string(connection));
    std::lock_guard lock(c->chamada);
    const auto it = c->itens.find(item);
    if (it == c->itens.end() || it->second.grupo != group)
        return falha("no item " + std::to_string(item) + " in group " + std::to_string(group));
    c->itens.erase(it);
    return 0;
}

WTCLIENT_API int32_t RemoveOPCGroup(int32_t connection, int32_t group)
{
    const auto c = conexaoDe(connection);
    if (!c)
        return falha("no connection " + std::to_string(connection));
    std::lock_guard lock(c->chamada);
    // erase returns how many handles it removed, so 0 means that the group is unknown to this
    // connection.
    if (!c->grupos.erase(group))
        return falha("no group " + std::to_string(group));
    std::erase_if(c->itens, [group](const auto &par) { return par.second.grupo == group; });
    return 0;
}

WTCLIENT_API int32_t DisconnectOPC(int32_t connection)
{
    // Declared outside the block so that the reference outlives both locks; the connection can
    // then be freed only after its mutex is released.
    std::shared_ptr<Conexao> c;
    {
        std::lock_guard lock(g_registro);
        const auto it = g_conexoes.find(connection);
        if (it == g_conexoes.end())
            return falha("no connection " + std::to_string(connection));
        // The handle is unknown to new calls from here on, and g_registro is released before
        // waiting for a running call, which may take a whole time-out.
        c = std::move(it->second);
        g_conexoes.erase(it);
    }
    // A call still running on it finishes first; the socket closes with the last reference.
    std::lock_guard lock(c->chamada);
    return 0;
}

WTCLIENT_API int32_t GetOPCLastError(char *text, int32_t size)
{
    if (text && size > 0) {
        // Cuts a long reason to fit, unlike copia. The full length returned lets a caller notice
        // the cut, or ask for the length first with a null buffer.
        const size_t n = std::min(g_ultimoErro.size(), size_t(size - 1));
        std::memcpy(text, g_ultimoErro.data(), n);
        text[n] = '\0';
    }
    return int32_t(g_ultimoErro.size());
}

WTCLIENT_API int32_t GetOPCLastErrorKind(void)
{
    return g_ultimoTipo;
}

} // extern "C"
