#pragma once

#include <array>
#include <cstddef>

// Statements of the station window. Binds are written :name; numeric binds are cast so that the
// server never has to guess their type.
namespace station::sql {

// The lines the session's user may run, plus the pseudo-line TODAS (id 0: every line).
inline constexpr const char *Q_Empresa = R"SQL(
select lp.id_linha_producao,
       lp.codigo_empresa,
       lp.descricao,
       lp.codigo_almoxarifado_producao,
       lp.fornecedor_esteira_automat,
       lp.utiliza_esteira_automatizada,
       lp.id_layout_pre_etq_produto,
       lp.id_layout_pre_etq_quantidade,
       lp.tipo_processo,
       lp.codigo_fabrica,
       lp.desativar_controle_pc_produz,
       lp.permite_selecionar_op,
       lp.lote_abate_etiqueta_op_destino,
       lp.informar_qtde_pecas,
       lp.possui_etapas_producao,
       lp.localiza_op_said_prod_codbarra,
       lp.identifica_produto_produzir,
       lp.permite_alt_dt_impres_sd_prd,
       lp.id_layout_etq_entrada_desossa,
       lp.id_layout_pre_etq_erro,
       lp.imprime_etiqueta_erro,
       lp.timeout_pesagem,
       lp.host_automatizacao,
       lp.port_automatizacao
  from trumo_pcp.linha_producao lp
 where lp.ativa = 1
   and lp.utiliza_esteira_automatizada = 1
   and lp.codigo_empresa in (select ep.codigo_empresa from trumo.empresas_permitidas ep)
   and exists (select 1
                 from trumo_pcp.usuario_linha_producao ulp
                where ulp.id_linha_producao = lp.id_linha_producao
                  and ulp.usuario = trim(upper(session_user)))
union
select 0, 1, 'TODAS', null, null, 1, null, null as layout_pre_etq_quantidade, null, null, null,
       null, null, null, null, null, null, null, null, null, 1, 7000, null, null
 order by descricao
)SQL";

// Production parameters of a company.
inline constexpr const char *Q_Parametros = R"SQL(
select p.producao,
       p.reprocessamento,
       p.reclassificacao,
       p.miudos,
       p.desossa,
       to_char(p.hora_inicio_dia, 'HH24:MI') as hora_inicio_dia,
       to_char(localtimestamp, 'HH24:MI') as hora_transacao,
       p.atualiza_tara_embalagem,
       p.informar_layout_reprocesso,
       p.impressao_automatica_producao,
       p.impressao_automatica_miudos,
       p.impressao_automatica_tendal,
       p.sql_carne_com_osso,
       p.utiliza_estocagem_producao,
       p.utiliza_estocagem_miudos,
       p.tipo_mov_industrializado,
       p.tara_carretilha,
       p.tara_gancheira,
       p.desmontar_pallet_ler_etq_exp,
       coalesce(pec.habilitado_ue, 0) as habilitado_ue,
       p.imprime_lote_abate_testeira,
       p.utiliza_controle_paradas,
       p.id_motivo_estorno,
       pne.imprime_empresa,
       e.sif
  from trumo_pcp.parametros p
  left join trumo_pcp.parametro_numero_etiqueta pne on pne.codigo_empresa = p.codigo_empresa
  left join trumo_fis.empresa e on e.codigo_empresa = p.codigo_empresa
  left join trumo_pec.parametros pec on pec.codigo_empresa = p.codigo_empresa
 where p.codigo_empresa = cast(:codigo_empresa as numeric)
)SQL";

// The line's processes weighed by hand on output.
inline constexpr const char *Q_Processo = R"SQL(
select lpp.id_linha_producao_processo,
       lpp.id_linha_producao,
       lpp.id_processo,
       pr.descricao as descricao_processo,
       lpp.sequencia,
       lpp.pesagem_entrada,
       case lpp.pesagem_entrada when 'A' then 'Automática' else 'Manual' end as descricao_pesagem_entrada,
       lpp.pesagem_saida,
       case lpp.pesagem_saida when 'A' then 'Automática' else 'Manual' end as descricao_pesagem_saida,
       lpp.agrupar,
       lpp.imprimir_etiqueta,
       lpp.codigo_almoxarifado,
       (select count(*)
          from trumo_pcp.linha_producao_processo irmao
         where irmao.id_linha_producao = lpp.id_linha_producao
           and irmao.agrupar = lpp.agrupar) as possui_processo_irmao
  from trumo_pcp.linha_producao_processo lpp
  left join trumo_pcp.processo pr on pr.id_processo = lpp.id_processo
 where lpp.id_linha_producao = cast(:ID_LINHA_PRODUCAO as numeric)
   and lpp.pesagem_saida = 'M'
 order by lpp.sequencia
)SQL";

// Controller tags of the workstation.
inline constexpr const char *Q_ParametrosPLC = R"SQL(
select pb.plc_comunicacao,
       pb.plc_tag_server,
       pb.plc_tag_identificador,
       pb.plc_tag_read_item1,
       pb.plc_tag_write_item1
  from trumo_pcp.parametro_balanca pb
 where pb.codigo_empresa = cast(:codigo_empresa as numeric)
   and pb.estacao = :estacao
)SQL";

// The user's Aplipack lines; the first one serves the pseudo-line TODAS.
inline constexpr const char *Q_ValidaTodasLinhasAplipack = R"SQL(
select lp.id_linha_producao,
       lp.codigo_empresa,
       lp.descricao,
       lp.timeout_pesagem,
       lp.host_automatizacao,
       lp.port_automatizacao
  from trumo_pcp.linha_producao lp
 where lp.ativa = 1
   and lp.utiliza_esteira_automatizada = 1
   and lp.fornecedor_esteira_automat = 'Aplipack'
   and exists (select 1
                 from trumo_pcp.usuario_linha_producao ulp
                where ulp.id_linha_producao = lp.id_linha_producao
                  and ulp.usuario = trim(upper(session_user)))
 order by lp.descricao, lp.id_linha_producao
)SQL";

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
// the weighing sequence falls back to the scale model. The two statements differ only in the
// item filter and take the same three binds.
inline constexpr char parametrosProducaoSelect[] = R"SQL(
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

inline constexpr auto parametrosProducao = concat(parametrosProducaoSelect, R"SQL(
   and coalesce(pbi.padrao, 1) = 1
   and cast(:ITEM_BALANCA as numeric) = cast(:ITEM_BALANCA as numeric)
 order by pbi.id_parametro_balanca_item
)SQL");

inline constexpr auto parametrosProducaoItem = concat(parametrosProducaoSelect, R"SQL(
   and pbi.id_parametro_balanca_item = cast(:ITEM_BALANCA as numeric)
 order by pbi.id_parametro_balanca_item
)SQL");

} // namespace detail

// Scale item 0: the default item, or the workstation row alone when it has no items.
inline constexpr const char *Q_ParametrosProducao = detail::parametrosProducao.data();

// A given scale item of the workstation.
inline constexpr const char *Q_ParametrosProducaoItem = detail::parametrosProducaoItem.data();

// The day's station records of a line (0: every line; a record without line counts as line 0),
// newest first: automatic records with their pre-label, and every record whose pre-label is
// missing or not on file (with its own columns only). One scan in identifier order lets the grid's
// first page come from the newest rows without reading the whole day.
// Nothing may follow the order by: the grid appends its paging.
inline constexpr const char *MainTable = R"SQL(
select pa.id_producao_automatica,
       cast(pa.id_pre_etiqueta as varchar(20)) as id_pre_etiqueta,
       pa.id_linha_producao,
       pa.data_criacao,
       pa.mensagem_erro as mensagem,
       le.data_etiqueta,
       case when pe.id_pre_etiqueta is not null
            then coalesce(le.id_tabela_pcp, pa.id_tabela_pcp) end as op,
       le.numero_caixa,
       le.peso + coalesce(nullif(p.tara_producao, 0), le.tara_total) as peso,
       case when pe.id_pre_etiqueta is not null
            then coalesce(nullif(p.tara_producao, 0), le.tara_total) end as tara,
       coalesce(le.peso, pe.peso_liquido) as peso_liquido,
       pe.codigo_produto,
       p.descricao as descproduto,
       le.quantidade as qtd_pecas
  from trumo_pcp.producao_automatica pa
  left join trumo_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta
  left join trumo_ven.produto p on p.codigo_produto = pe.codigo_produto
  left join trumo_pcp.lote_entrada le
         on le.id_lote_entrada = pa.id_lote_entrada and pe.id_pre_etiqueta is not null
 where pa.data_criacao >= cast(:data_criacao as date)
   and pa.data_criacao < cast(:data_criacao as date) + 1
   and (cast(:id_linha_producao as numeric) = 0
        or coalesce(pa.id_linha_producao, 0) = cast(:id_linha_producao as numeric))
   -- automatic records with their pre-label, and every record whose pre-label is not on file
   and (pa.origem_automatica = 1 or pe.id_pre_etiqueta is null)
 order by pa.id_producao_automatica desc
)SQL";

// The station's error table: every error code with its description and, for the read errors,
// two example readings (C product code, S pre-label serial, T temperature code, P pieces).
inline constexpr const char *Q_ListError = R"SQL(
select 'ERROR_0001' as codigo, 'Não leitura de pré-etiqueta na balança' as descricao,
       'CB1_Balanza = 0000000000000000000000 Peso = 12345g' as label1,
       '0000000000000000000000%12345g' as label2 from dual
union all
select 'ERROR_0002', 'Não leitura de peso na balança',
       'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 00000g',
       'CCCCCCCCCSSSSSSSSSSTPP%00000g' from dual
union all
select 'ERROR_0003', 'Peso fora do range ou diferente com o primário',
       'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g',
       'CCCCCCCCCSSSSSSSSSSTPP%12345g' from dual
union all
select 'ERROR_0004', 'Código não gerado no encaixotamento (Caixa não existe)',
       'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g',
       'CCCCCCCCCSSSSSSSSSSTPP%12345g' from dual
union all
select 'ERROR_0005', 'Código com etiqueta de caixa gerada (Caixa já utilizada)',
       'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g',
       'CCCCCCCCCSSSSSSSSSSTPP%12345g' from dual
union all
select 'ERROR_0006', 'Código sem ordem de produção',
       'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g',
       'CCCCCCCCCSSSSSSSSSSTPP' from dual
union all
select 'ERROR_0007', 'Peso médio não coincide com pesagem',
       'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g',
       'CCCCCCCCCSSSSSSSSSSTPP%12345g' from dual
union all
select 'ERROR_0008', 'Peso abaixo do permitido',
       'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g',
       'CCCCCCCCCSSSSSSSSSSTPP%12345g' from dual
union all
select 'ERROR_0009', 'Peso acima do permitido',
       'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g',
       'CCCCCCCCCSSSSSSSSSSTPP%12345g' from dual
union all
select 'ERROR_0010', 'ERROR_0010: Não leitura de quantidade de peças',
       'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g',
       'CCCCCCCCCSSSSSSSSSST00%12345g' from dual
union all
select 'ERROR_0011', 'Quantidade de peças abaixo do permitido',
       null, null from dual
union all
select 'ERROR_0012', 'Quantidade de peças acima do permitido',
       null, null from dual
union all
select 'ERROR_0013', 'Quantidade de OP acima do permitido',
       null, null from dual
union all
select 'ERROR_0014', 'Linha de produção não está ativa ou não pertence a linha automática',
       null, null from dual
union all
select 'ERROR_0015', 'Utilização de peso padrão fora do limite mínimo e máximo permitidos',
       null, null from dual
union all
select 'ERROR_0016', 'Item já concluído!',
       null, null from dual
union all
select 'ERROR_0017', 'Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria prima que entrou na produção!',
       null, null from dual
union all
select 'ERROR_0018', 'Coleta de amostra não realizada!',
       null, null from dual
union all
select 'ERROR_0019', 'Layout de etiqueta com diferença no tamanho de caracteres permitidos.',
       null, null from dual
union all
select 'ERROR_0020', 'Caixa selecionada para Coleta de Amostra.',
       null, null from dual
union all
select 'ERROR_0021', 'O.P já atingiu a quantidade de peso programada para este produto.',
       null, null from dual
union all
select 'ERROR_0022', 'Falta pesar o restante da O.P',
       null, null from dual
union all
select 'ERROR_0023', 'Não leitura de pré-etiqueta na Aplipack',
       null, null from dual
union all
select 'ERROR_9992', 'Erro na impressão da etiqueta testeira',
       null, null from dual
union all
select 'ERROR_9993', 'Erro ao montar estrutura de leitura: Quantidade de tag''s divergente',
       null, null from dual
union all
select 'ERROR_9994', 'Erro ao buscar nomes da tag''s na tabela de parâmetros',
       null, null from dual
union all
select 'ERROR_9995', 'Tag referente ao servidor divergente ou não parametrizada',
       null, null from dual
union all
select 'ERROR_9996', 'Tag referente ao identificador de leitura divergente ou não parametrizada',
       null, null from dual
union all
select 'ERROR_9997', 'Tag referente aos dados da balança divergente ou não parametrizada',
       null, null from dual
union all
select 'ERROR_9998', 'Tag referente a confirmação de leitura divergente ou não parametrizada',
       null, null from dual
union all
select 'ERROR_9999', 'Erro geral',
       null, null from dual
 order by codigo
)SQL";

} // namespace station::sql
