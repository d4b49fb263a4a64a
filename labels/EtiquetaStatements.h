#pragma once

// Statements of the label units. Binds are written :name; numeric binds are cast so that the
// server never has to guess their type.
namespace labels::sql {

// The workstation's label printer resolution (1 203 dpi, 2 300 dpi, 3 600 dpi).
inline constexpr const char *ResolucaoImpressora = R"SQL(
select pb.resolucao_impressora_zebra
  from trumo_pcp.parametro_balanca pb
 where pb.codigo_empresa = cast(:codigo_empresa as numeric)
   and pb.estacao = :estacao
)SQL";

// A layout of the new kind: its data query and its ZPL per resolution.
inline constexpr const char *LayoutZPL = R"SQL(
select L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi
  from TRUMO_VEN.LAYOUT_EXP L
 where L.ID_LAYOUT_EXP = cast(:ID_LAYOUT_EXP as numeric)
   AND L.NOVO_LAYOUT = 1
)SQL";

// The layout of a label job, either kind.
inline constexpr const char *LayoutEtiqueta = R"SQL(
select L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.ID_IDIOMA, L.SQL, L.ATIVO,
       coalesce(L.NOVO_LAYOUT, 0) NOVO_LAYOUT
  from TRUMO_VEN.LAYOUT_EXP L
 where L.ID_LAYOUT_EXP = cast(:ID_LAYOUT as numeric)
)SQL";

// The fields of an export layout, record by record.
inline constexpr const char *CamposLayout = R"SQL(
select r.ordem ordem_registro, l.ID_LAYOUT_EXP_CAMPO, l.ID_LAYOUT_EXP_REGISTRO, l.ORDEM, l.TIPO,
       l.FORMATO, l.TAMANHO, l.CONTEUDO, l.NOME, l.ELIMINA_ESPACO_VAZIO, r.FIXO
  from TRUMO_VEN.LAYOUT_EXP_CAMPO l
  join trumo_ven.layout_exp_registro r on r.id_layout_exp_registro = l.id_layout_exp_registro
 where r.id_layout_exp = cast(:id_layout_exp as numeric)
 order by r.ordem, l.ordem
)SQL";

// The layout of the product's order item in the box's order: the item's reprocess layout when
// :layout_reprocesso is 'S', else its own layout, with that layout's active flag.
inline constexpr const char *Q_Layout_Ordem = R"SQL(
select case when :layout_reprocesso = 'S' then i.id_layout_exp_reprocesso else i.id_layout_exp end as id_layout_exp,
       i.id_idioma,
       i.id_layout_exp_reprocesso,
       le.ativo
  from trumo_pcp.item_tabela_pcp i
  join trumo_ven.produto p on p.sequencial_produto = i.sequencial_produto
  left join trumo_ven.layout_exp le
         on le.id_layout_exp = case when :layout_reprocesso = 'S' then i.id_layout_exp_reprocesso
                                    else i.id_layout_exp end
 where p.codigo_produto = :codigo_produto
   and i.id_tabela_pcp = cast(:id_tabela_pcp as numeric)
 order by i.id_item_tabela_pcp
)SQL";

// The layout of the product's stock material.
inline constexpr const char *Q_Layout = R"SQL(
select le.id_layout_exp, le.id_idioma, le.ativo
  from trumo_ven.produto p
  join trumo_mat.material m on m.sequencial_produto = p.sequencial_produto
  join trumo_ven.layout_exp le on le.id_layout_exp = m.id_layout_exp
 where p.codigo_produto = :CODIGO_PRODUTO
)SQL";

// A registered box for its label: its latest stock entry of that box number that was not
// reversed, with what the cycle had in hand when it printed (the product's code, whether its
// packaging adds the box's tare to the gross weight, the line's factory code and process, the
// separation lot's number).
inline constexpr const char *CaixaRegistrada = R"SQL(
select le.id_lote_entrada, le.numero_caixa, le.sequencial_produto, p.codigo_produto, le.peso, le.quantidade,
       le.tara_embalagem, le.tara_caixa, coalesce(e.utiliza_embalagem_plastica, 0) as utiliza_embalagem_plastica,
       le.data_producao, le.data_impressa, le.data_validade, le.data_abate, le.origem, le.id_idioma,
       le.id_tabela_pcp, le.id_item_tabela_pcp, le.id_linha_producao, lp.codigo_fabrica, lp.tipo_processo,
       pl.numero_lote
  from trumo_pcp.lote_entrada le
  join trumo_ven.produto p on p.sequencial_produto = le.sequencial_produto
  left join trumo_ven.embalagem e on e.id_embalagem = p.id_embalagem
  left join trumo_pcp.linha_producao lp on lp.id_linha_producao = le.id_linha_producao
  left join trumo_pcp.parametro_lote pl on pl.id_parametro_lote = le.id_parametro_lote
 where le.numero_caixa = :numero_caixa
   and le.estorno = 0
 order by le.id_lote_entrada desc
 limit 1
)SQL";

// A station record, by its identifier (the box number of its error label).
inline constexpr const char *RegistroEstacao = R"SQL(
select pa.id_producao_automatica
  from trumo_pcp.producao_automatica pa
 where pa.id_producao_automatica = cast(:id_producao_automatica as numeric)
)SQL";

} // namespace labels::sql
