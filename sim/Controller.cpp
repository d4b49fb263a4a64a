// Playing a script at its pace over one connection, for every simulated line controller.
#include "Controller.h"

namespace sim {

// Steps through a script with a single-shot timer and leaves the actual sending to virtual
// methods. A step runs when the pace has elapsed and readyToSend() agrees; if the subclass is not
// ready, the elapsed pace is remembered and a later resume() runs the step at once. Subclasses
// report connections through connectionUp() and connectionDown(), and the run ends once, through
// succeed() or fail().
Controller::Controller(Script script, int intervalMs, QByteArray terminator, QObject *parent)
    : QObject(parent), m_script(std::move(script)), m_interval(intervalMs), m_terminator(std::move(terminator))
{
    m_pace.setSingleShot(true);
    connect(&m_pace, &QTimer::timeout, this, [this] {
        m_paceElapsed = true;
        resume();
    });
}

void Controller::append(const Script &more)
{
    if (m_over || more.isEmpty())
        return;
    m_script += more;
    // Clearing the flag lets allSent() be called again once the added steps are through.
    if (m_allSentCalled) {
        m_allSentCalled = false;
        moreToSend();
    }
    resume();
}

void Controller::connectionUp()
{
    m_paceElapsed = false;
    m_pace.start(m_interval);
}

void Controller::connectionDown()
{
    m_pace.stop();
    m_paceElapsed = false;
}

void Controller::resume()
{
    // Sending may emit signals whose handlers call back in here.
    if (m_running || m_over)
        return;
    m_running = true;
    while (!m_over && m_next < m_script.size() && m_paceElapsed && readyToSend()) {
        const Step &step = m_script[m_next++];
        m_paceElapsed = false;
        if (step.kind == Step::Kind::Sleep) {
            m_pace.start(step.ms);
        } else if (step.kind == Step::Kind::Disconnect) {
            // The pace stops before the drop and is not restarted here, so the next step waits for
            // connectionUp().
            connectionDown();
            drop();
        } else {
            QByteArray wire;
            for (const Message &m : step.messages)
                wire += m.bytes + m_terminator;
            // Numbers start at 1: with 3 sent and two messages in this step, first is 4 and m_sent
            // becomes 5. The total is raised before send(), so handlers it triggers already see
            // it.
            const int first = m_sent + 1;
            m_sent += int(step.messages.size());
            send(step.messages, wire, first);
            m_pace.start(m_interval);
        }
    }
    m_running = false;
    // Reached as soon as the last step is taken; a pause or interval that step started is not
    // waited for.
    if (!m_over && m_next == m_script.size() && !m_allSentCalled) {
        m_allSentCalled = true;
        allSent();
    }
}

void Controller::succeed()
{
    if (m_over)
        return;
    m_over = true;
    m_pace.stop();
    emit finished(true);
}

void Controller::fail(const QString &error)
{
    if (m_over)
        return;
    m_over = true;
    m_pace.stop();
    m_error = error;
    emit finished(false);
}

} // namespace sim
