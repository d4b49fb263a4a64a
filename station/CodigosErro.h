#pragma once

// The station's names for the error table and the refusal a box carries (core/Rejeicao.h).
#include "Rejeicao.h"

namespace station {

using trumo::CodigoDaMensagem;
using trumo::CodigoErro;
using trumo::CorDoCodigo;
using trumo::CorErro;
using trumo::DescricaoTabela;
using trumo::ErroGeral;
using trumo::NomeCodigo;
using trumo::Rejeicao;
using trumo::RejeicaoComCausa;
using trumo::TabelaErros;
using trumo::TRejeicao;

namespace erro {
using namespace trumo::erro;
} // namespace erro

} // namespace station
