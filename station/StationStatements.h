#pragma once

// The station's settings that the reading thread reads: the company's production parameters
// (which the window also reads, for the context it hands each thread) and the workstation's PLC
// tags. Binds are written :name; numeric binds are cast so that the server never has to guess
// their type.
namespace station::sql {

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

} // namespace station::sql
