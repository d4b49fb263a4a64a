#pragma once

// One kind of line, one class: how a line's devices deliver its boxes to the reading thread, hear
// each box's outcome, are told that the station is ready, and come back after a fault. The cycle
// asks a Linha; it never asks which kind it runs on.
#include "Caixa.h"
#include "CodigosErro.h"
#include "MessageQueue.h"
#include "Resolucao.h"
#include "StationContext.h"

#include <QString>

#include <functional>
#include <memory>

class StationDevices;

// How the set-up of a thread's devices went (user-interface thread).
struct TCriacaoThread
{
    bool iniciar = true; // false: the start is refused (its warning shown) and no thread runs
    bool pararEstacao = false; // the station stops at once
    bool erro = false; // a device failed its set-up: no automatic restart
};

namespace station {

// What a line needs of the reading thread while it delivers a box.
class CicloDaLinha
{
public:
    virtual ~CicloDaLinha() = default;
    virtual bool paradaPedida() const = 0;
    // A line of the monitor (and the thread's log file).
    virtual void monitora(const QString &texto) = 0;
    // The cycle's status text.
    virtual void informaStatus(const QString &texto) = 0;
    // A device of the line cannot be used (an empty text: it can again).
    virtual void informaAlerta(const QString &chave, const QString &texto) = 0;
    // The pre-label and line of a label the line read: by its serial (a label reader), or by its
    // alphanumeric code (an "Aplipack" message).
    virtual LinhaDaEtiqueta resolvePorSerial(double idPreEtiqueta) = 0;
    virtual LinhaDaEtiqueta resolvePorCodigo(const QString &idAlfa) = 0;
    // The controller message consumed last: a message equal to it is a repeat (it outlives each
    // reading thread).
    virtual QString &mensagemAnterior() = 0;
    // A record of a failure of the line's set-up (user-interface thread, its own statements).
    virtual void registraFalhaCriacao(const TRejeicao &erro) = 0;
};

// A box as its line delivered it.
struct LeituraDaLinha
{
    // The box's reading string, or the line's message when the line could not take it (recusa);
    // empty: no box (a stop, or nothing came).
    QString texto;
    TRejeicao recusa;
    // The line controller's connection to answer on (0: none).
    quint64 conexao = 0;
    // The label's pre-label and line as far as the line resolved them.
    std::optional<LinhaDaEtiqueta> etiqueta;
};

// One kind of line.
class Linha
{
public:
    virtual ~Linha() = default;

    // The line's devices at the thread's creation, on the user-interface thread.
    virtual TCriacaoThread prepara(const StationContext &contexto, StationDevices &dispositivos, CicloDaLinha &ciclo)
        = 0;
    // A new box begins: what the line read for the last one goes.
    virtual void novaCaixa() { }
    // Waits for the next box and reads it (no box: a stop was asked for, or nothing came yet).
    virtual LeituraDaLinha proxima(CicloDaLinha &ciclo) = 0;
    // The station is ready for the next box, or reads the one in hand: told in the cycle's order.
    virtual void aguardando(CicloDaLinha &ciclo) = 0;
    virtual void processando(CicloDaLinha &ciclo) = 0;
    // The box's outcome, to a controller that waits for it.
    virtual void responde(quint64 conexao, const TRejeicao &erro)
    {
        Q_UNUSED(conexao)
        Q_UNUSED(erro)
    }
    // Whatever comes while the database is away, to be answered with responde().
    virtual MessageQueue *mensagensPendentes() { return nullptr; }
    // What was read of the box in hand when its reading failed for the database (its refusal
    // record keeps it).
    virtual QString textoEmMaos() const { return {}; }
    // A box must bring a piece count; the order item is concluded when its quantity is reached.
    virtual bool exigePecas() const { return false; }
    virtual bool concluiItem() const { return true; }
    // A stop asked for: wakes the line's own waits (any thread).
    virtual void acorda() { }
    // At a stop, on the user-interface thread: the line's own devices are released, and a
    // controller that keeps a flag hears that the station stopped.
    virtual void desconecta() { }
    virtual void escreveParada() { }
    // The cycle is over, on the reading thread.
    virtual void encerra() { }
};

// The line of a station: its kind by the line's supplier (fornecedor_esteira_automat); every
// automated line at once ("TODAS", line 0) is an "Aplipack" controller's when there are such
// lines. A supplier of no kind here is a serial line (a label reader and a scale).
std::unique_ptr<Linha> CriaLinha(const StationContext &contexto);

} // namespace station
