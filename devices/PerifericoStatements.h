#pragma once

// Statements of the peripheral settings, the scale list and the port search. Binds are written
// :name; numeric binds are cast so that the server never has to guess their type.
#include <array>
#include <cstddef>

namespace devices::sql {

namespace detail {

template <std::size_t A, std::size_t B>
consteval std::array<char, A + B - 1> concat(const char (&a)[A], const char (&b)[B])
{
    std::array<char, A + B - 1> out {};
    for (std::size_t i = 0; i + 1 < A; ++i)
        out[i] = a[i];
    for (std::size_t i = 0; i < B; ++i)
        out[A - 1 + i] = b[i];
    return out;
}

// Peripheral settings of a workstation. The item's scale settings win over the workstation's;
// the weighing sequence falls back to the scale model, the model name to the workstation's.
// Reader, printer and terminal settings exist only on the workstation row; communication, TCP
// address, frame length, read command, capture protocol and port search only on the item. The
// two forms differ only in the item filter and take the same three binds.
inline constexpr char parametrizacaoPerifericoSelect[] = R"SQL(
select /*ROTINASBALANCA*/
       coalesce(pbi.armazena_buffer, p.armazena_buffer) as armazena_buffer,
       coalesce(b.descricao, p.balanca) as nome_modelo_balanca,
       coalesce(b.rotina, 'G') as rotina,
       coalesce(pbi.porta, p.porta) as porta,
       coalesce(pbi.sleep, p.sleep) as sleep,
       coalesce(pbi.caracter_estab, p.caracter_estab) as caracter_estab,
       coalesce(pbi.caracter_zerada, p.caracter_zerada) as caracter_zerada,
       coalesce(pbi.mascara_string_peso, p.mascara_string_peso) as mascara_string_peso,
       coalesce(pbi.utiliza_estabilizacao_balanca, p.utiliza_estabilizacao_balanca) as utiliza_estabilizacao_balanca,
       p.utiliza_estabilizacao_balancao,
       pbi.tamanho_buffer,
       coalesce(pbi.tamanho_string, p.tamanho_string) as tamanho_string,
       coalesce(pbi.numero_decimais, p.numero_decimais) as numero_decimais,
       coalesce(pbi.inicio_string, p.inicio_string) as inicio_string,
       coalesce(pbi.fim_string, p.fim_string) as fim_string,
       coalesce(pbi.posicoes_peso, p.posicoes_peso) as posicoes_peso,
       coalesce(pbi.posicoes_estab, p.posicoes_estab) as posicoes_estab,
       coalesce(pbi.quantidade_verificacao_peso, p.quantidade_verificacao_peso) as quantidade_verificacao_peso,
       coalesce(pbi.variacao_verificacao_peso, p.variacao_verificacao_peso) as variacao_verificacao_peso,
       coalesce(pbi.bits_segundos, p.bits_segundos) as bits_segundos,
       coalesce(pbi.bits_dados, p.bits_dados) as bits_dados,
       coalesce(pbi.bits_parada, p.bits_parada) as bits_parada,
       coalesce(pbi.paridade, p.paridade) as paridade,
       coalesce(pbi.controle_fluxo, p.controle_fluxo) as controle_fluxo,
       coalesce(pbi.intervalo_peso, p.intervalo_peso) as intervalo_peso,
       coalesce(pbi.casas_decimais_arredonda_peso, p.casas_decimais_arredonda_peso) as casas_decimais_arredonda_peso,
       p.porta_leitor,
       p.tipo_leitor,
       p.string_inicio_leitor,
       p.string_fim_leitor,
       p.bits_segundos_leitor,
       p.bits_dados_leitor,
       p.bits_parada_leitor,
       p.paridade_leitor,
       p.controle_fluxo_leitor,
       p.enviar_feedback_leitor_serial,
       coalesce(pbi.forma_envio_peso, b.forma_envio_peso) as forma_envio_peso,
       coalesce(pbi.posicao_inicio_seq_pesagem, b.posicao_inicio_seq_pesagem) as posicao_inicio_seq_pesagem,
       coalesce(pbi.tamanho_seq_pesagem, b.tamanho_seq_pesagem) as tamanho_seq_pesagem,
       p.ativa_leitor_2,
       p.porta_leitor_2,
       p.tipo_leitor_2,
       p.string_inicio_leitor_2,
       p.string_fim_leitor_2,
       p.bits_segundos_leitor_2,
       p.bits_dados_leitor_2,
       p.bits_parada_leitor_2,
       p.paridade_leitor_2,
       p.controle_fluxo_leitor_2,
       p.env_feedback_leitor_serial_2,
       p.tamanho_string_leitor_2,
       p.porta_leitor_ph,
       p.tipo_leitor_ph,
       p.bits_segundos_leitor_ph,
       p.bits_dados_leitor_ph,
       p.bits_parada_leitor_ph,
       p.paridade_leitor_ph,
       p.controle_fluxo_leitor_ph,
       p.utiliza_leitor_ph,
       p.string_inicio_leitor_ph,
       p.string_fim_leitor_ph,
       p.tamanho_string_leitor_ph,
       p.tamanho_medicao_ph,
       p.posicao_inicio_medicao_ph,
       p.numero_decimais_medicao_ph,
       p.usa_spool_impressao_etiqueta,
       p.terminal_sem_porta_serial,
       p.utiliza_rfid,
       p.equip_clas_utiliza,
       p.equip_clas_confirmacao_auto,
       p.equip_clas_carc_ini_str,
       p.equip_clas_carc_fim_str,
       p.equip_clas_porta,
       p.equip_clas_bits_segundos,
       p.equip_clas_bits_dados,
       p.equip_clas_bits_parada,
       p.equip_clas_paridade,
       p.equip_clas_controle_fluxo,
       p.equip_clas_inicio_toucinho,
       p.equip_clas_tamanho_toucinho,
       p.equip_clas_inicio_lombo,
       p.equip_clas_tamanho_lombo,
       p.equip_clas_inicio_pcm,
       p.equip_clas_tamanho_pcm,
       pbi.comando_leitura_balanca,
       pbi.protocolo_captura_peso,
       p.trocar_prod_balanca_zerada,
       p.porta_impressora_1,
       p.porta_impressora_2,
       pbi.comunicacao,
       pbi.ip,
       pbi.ip_porta,
       p.terminal_dif,
       pbi.detectar_porta_serial,
       pbi.id_parametro_balanca_item,
       p.id_parametro_balanca
  from trumo_pcp.parametro_balanca p
  left join trumo_pcp.parametro_balanca_item pbi on pbi.id_parametro_balanca = p.id_parametro_balanca
  left join trumo_pcp.balanca b on b.id_balanca = pbi.id_balanca
 where p.estacao = :NOME_ESTACAO
   and p.codigo_empresa = cast(:CODIGO_EMPRESA as numeric))SQL";

inline constexpr auto parametrizacaoPadrao = concat(parametrizacaoPerifericoSelect, R"SQL(
   and coalesce(pbi.padrao, 1) = 1
   and cast(:ITEM_BALANCA as numeric) = cast(:ITEM_BALANCA as numeric)
 order by pbi.id_parametro_balanca_item
)SQL");

inline constexpr auto parametrizacaoItem = concat(parametrizacaoPerifericoSelect, R"SQL(
   and pbi.id_parametro_balanca_item = cast(:ITEM_BALANCA as numeric)
 order by pbi.id_parametro_balanca_item
)SQL");

} // namespace detail

// The workstation's peripheral settings for scale item 0: the default item, or the workstation
// row alone when it has no items. Binds NOME_ESTACAO, CODIGO_EMPRESA, ITEM_BALANCA. The station
// window opens it as Q_ParametrosProducao.
inline constexpr const char *ParametrizacaoPerifericoPadrao = detail::parametrizacaoPadrao.data();

// The same for one scale item of the workstation (no row when the item is another's).
inline constexpr const char *ParametrizacaoPerifericoItem = detail::parametrizacaoItem.data();

// The workstation's default scale items that name a scale model, with the 0-based rank of the
// item's port among the workstation's distinct ports (INDICE): a serial item's port is PORTA, a
// network item's its address and TCP port; ports are ranked by port, TCP port and address.
inline constexpr const char *Q_Balanca = R"SQL(
with itens as (
  select pbi.*, p.codigo_empresa,
         case when pbi.comunicacao = 'I' then pbi.ip || ':' || pbi.ip_porta else pbi.porta end as chave_porta
    from trumo_pcp.parametro_balanca p
    join trumo_pcp.parametro_balanca_item pbi on pbi.id_parametro_balanca = p.id_parametro_balanca
   where p.estacao = :NOME_ESTACAO
     and p.codigo_empresa = cast(:CODIGO_EMPRESA as numeric)
), portas as (
  select c.chave_porta, row_number() over (order by c.porta, c.ip_porta, c.ip, c.chave_porta) - 1 as indice
    from (select chave_porta, min(porta) as porta, min(ip_porta) as ip_porta, min(ip) as ip
            from itens
           group by chave_porta) c
)
select i.descricao as descricao_balanca,
       i.id_parametro_balanca_item,
       i.porta,
       i.id_parametro_balanca,
       i.padrao,
       i.codigo_empresa,
       b.id_balanca,
       b.descricao as nome_modelo_balanca,
       pt.indice
  from itens i
  join trumo_pcp.balanca b on b.id_balanca = i.id_balanca
  join portas pt on pt.chave_porta is not distinct from i.chave_porta
 where i.padrao = 1
 order by i.id_parametro_balanca_item
)SQL";

// One row per distinct PORTA of the workstation's items (the items without a port make one
// row), in port order, with the lowest item of that port and its 0-based row number INDICE.
inline constexpr const char *Q_ListaBalanca = R"SQL(
select l.porta,
       l.id_parametro_balanca_item,
       row_number() over (order by l.porta) - 1 as indice
  from (select pbi.porta, min(pbi.id_parametro_balanca_item) as id_parametro_balanca_item
          from trumo_pcp.parametro_balanca p
          join trumo_pcp.parametro_balanca_item pbi on pbi.id_parametro_balanca = p.id_parametro_balanca
         where p.codigo_empresa = cast(:CODIGO_EMPRESA as numeric)
           and p.estacao = :NOME_ESTACAO
         group by pbi.porta) l
 order by l.porta
)SQL";

// Records the port the search found as the scale item's port.
inline constexpr const char *GravaPortaDetectada = R"SQL(
select trumo_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(
         cast(:p_id_parametro_balanca_item as numeric), cast(:p_porta as varchar))
)SQL";

} // namespace devices::sql
