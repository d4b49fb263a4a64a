// Scale frames as any scale (or noise) may send them, decoded with settings the input chooses:
// the first bytes set the frame layout, the rest arrives in pieces as the port delivers it.
#include "RotinaBalanca.h"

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
    if (size < 8)
        return 0;
    TBalanca b;
    b.setPosicaoCaracterEstabilizacao(qint16(data[0] % 20));
    b.setCaracterPesoEstavel(QString(QChar(data[1] % 2 ? 'E' : ' ')));
    b.setPosicaoInicioPeso(qint16(data[2] % 20));
    b.setTamanhoPeso(qint16(data[3] % 16));
    b.setCasasDecimaisPeso(qint16(data[4] % 6));
    b.setUtilizaEstabilizacaoBalanca(qint16(data[5] & 1));
    b.setQuantidadeVerificacoesPeso(qint16(data[5] >> 4));
    b.setTamanhoBuffer(qint16(data[6] % 40));
    b.setCaracterInicioString(data[7] % 3 == 0 ? 0 : data[7]);
    b.setUtilizaProtocoloPrt1(data[6] & 0x80);
    const QString texto = QString::fromLatin1(reinterpret_cast<const char *>(data + 8), qsizetype(size - 8));
    const qsizetype pedaco = qsizetype(data[2] % 16) + 1;
    for (qsizetype i = 0; i < texto.size(); i += pedaco) {
        QString quadro;
        if (b.geraStringLeitura(texto.mid(i, pedaco), quadro))
            b.processarString(quadro);
    }
    b.processarString(texto);
    (void)b.Peso();
    return 0;
}
