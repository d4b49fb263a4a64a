// An "Aplipack" controller's message as the station composes its reading string from it.
#include "Errors.h"
#include "LeituraLinha.h"

#include <QLocale>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool regional = [] {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        return true;
    }();
    (void)regional;
    const QString mensagem = DeAnsi(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    MensagemAplipack::naoLeido(mensagem);
    const MensagemAplipack m = MensagemAplipack::le(mensagem);
    try {
        const QString gramas = PesoAplipackEmGramas(m.peso);
        const QString leitura = ComporLeituraAplipack(m, QStringLiteral("1000002101"), gramas);
        if (leitura.size() < 25)
            __builtin_trap(); // a composed reading always has its fixed part
        LeituraCaixa::le(leitura);
    } catch (const trumo::Error &) {
        // Not a number: the station refuses the box.
    }
    return 0;
}
