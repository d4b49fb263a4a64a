#pragma once

// The shift's accepted and rejected boxes as the window's at-a-glance panel shows them: the same
// records and rules as the shift panel and the status file (registered boxes, and records whose
// message carries an error code), kept up to date from the rows every grid refresh reads.

#include "Query.h"

#include <QDate>
#include <QVariant>

#include <span>

namespace station {

enum class Desfecho { Aceita, Rejeitada, Outro };

// A station record: a message carrying an error code is a rejection; a record that registered a
// box (its stock entry) without one is an accepted box; anything else is neither.
Desfecho DesfechoRegistro(const QVariant &mensagem, bool registrada);
// The same for the shift statements' groups, which keep a message's first ten characters and
// whether it contains "ERROR" anywhere.
Desfecho DesfechoGrupo(const QVariant &inicioMensagem, bool contemErro, bool registrada);

class ContagemTurno
{
public:
    struct Registro
    {
        double id = 0;
        QVariant mensagem;
        bool registrada = false;
    };

    bool mesmoDia(double idLinha, const QDate &data) const
    {
        return m_iniciada && idLinha == m_linha && data == m_data;
    }
    // A new line or day: nothing counted yet.
    void reinicia(double idLinha, const QDate &data);
    // The newest records of the day, newest first, as a grid refresh read them; todos: they are
    // every record of the day. Counts those not counted yet and returns true, or returns false
    // and counts nothing when records between the last counted one and these may be missing
    // (the caller then reads the counts since ultimoId()).
    bool adiciona(std::span<const Registro> maisNovosPrimeiro, bool todos);
    // Counts read by a statement: the records after ultimoId() up to ate.
    void soma(int aceitas, int rejeitadas, double ate);

    int aceitas() const { return m_aceitas; }
    int rejeitadas() const { return m_rejeitadas; }
    // The newest record counted (0: none yet).
    double ultimoId() const { return m_ultimoId; }

private:
    bool m_iniciada = false;
    double m_linha = -1;
    QDate m_data;
    bool m_contou = false; // a first count of the day was made
    double m_ultimoId = 0;
    int m_aceitas = 0;
    int m_rejeitadas = 0;
};

// Counts the records of a line (0: every line) and day after a record, with the shift panel's
// statement, on the calling thread's session.
class TConsultaContagem
{
public:
    TConsultaContagem();
    void LeDesde(ContagemTurno &contagem, double idLinha, const QDate &data);

private:
    db::Query Q_TurnoRegistros;
};

} // namespace station
