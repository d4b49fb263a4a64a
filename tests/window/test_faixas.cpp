// The shift panel's histogram bins: round widths that cover every weight.
#include "PainelTurno.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(FaixasHistograma, RoundBinsCoverEveryWeight)
{
    struct Caso
    {
        double menor, maior;
        int caixas;
        double largura;
    } casos[] = {
        {21.9, 22.3, 5, 0.1}, // sqrt(5) < 5: five bins' worth
        {19.5, 20.5, 100, 0.1}, // ten bins
        {14.87, 15.31, 20000, 0.02}, // at most 30 bins: 0.0147 rounds up to 0.02
        {20.0, 20.0, 1, 0.001}, // a single weight still gets a bin
        {0.35, 0.95, 30, 0.1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << c.menor << ".." << c.maior << " x" << c.caixas);
        const station::Histograma h = station::FaixasHistograma(c.menor, c.maior, c.caixas);
        EXPECT_NEAR(h.largura, c.largura, 1e-12);
        EXPECT_LE(h.inicio, c.menor + 1e-9);
        EXPECT_GT(h.fim(), c.maior) << "the largest weight inside the last bin";
        EXPECT_LE(h.caixas.size(), 31u);
        EXPECT_NEAR(std::remainder(h.inicio, h.largura), 0, 1e-9) << "bins start on a multiple of their width";
    }
}
