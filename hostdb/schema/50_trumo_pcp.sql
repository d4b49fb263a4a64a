-- TRUMO_PCP: production lines, parameters, scales, pre-labels, stock entries, station records.

-- Production lines ---------------------------------------------------------------------------

create table trumo_pcp.linha_producao (
  id_linha_producao              numeric(10) not null primary key,
  codigo_empresa                 numeric(4) not null,
  descricao                      varchar(60) not null,
  ativa                          numeric(1) default 1 not null,
  codigo_almoxarifado_producao   numeric(6),
  -- supplier of the line controller: Asuan, Aplipack, Torfresma; anything else is a serial station
  fornecedor_esteira_automat     varchar(30),
  utiliza_esteira_automatizada   numeric(1) default 0 not null,
  id_layout_pre_etq_produto      numeric(10),
  id_layout_pre_etq_quantidade   numeric(10),
  -- D deboning, E, M, I, T, RE: the origin of the line's stock entries
  tipo_processo                  varchar(2),
  codigo_fabrica                 varchar(3),
  desativar_controle_pc_produz   numeric(1) default 0,
  permite_selecionar_op          numeric(1) default 0,
  lote_abate_etiqueta_op_destino numeric(1) default 0,
  informar_qtde_pecas            numeric(1) default 0,
  possui_etapas_producao         numeric(1) default 0,
  localiza_op_said_prod_codbarra numeric(1) default 0,
  identifica_produto_produzir    numeric(1) default 0,
  permite_alt_dt_impres_sd_prd   numeric(1) default 0,
  id_layout_etq_entrada_desossa  numeric(10),
  id_layout_pre_etq_erro         numeric(10),
  imprime_etiqueta_erro          numeric(1) default 0,
  -- weighing time of a box, milliseconds
  timeout_pesagem                numeric(6) default 7000,
  -- controller address: the peer of Aplipack lines, the listening port of Torfresma lines
  host_automatizacao             varchar(100),
  port_automatizacao             numeric(5)
);

-- Logins (upper case) that may work on a line.
create table trumo_pcp.usuario_linha_producao (
  usuario           varchar(30) not null,
  id_linha_producao numeric(10) not null,
  primary key (usuario, id_linha_producao)
);

create table trumo_pcp.processo (
  id_processo numeric(10) not null primary key,
  descricao   varchar(60) not null
);

create table trumo_pcp.linha_producao_processo (
  id_linha_producao_processo numeric(10) not null primary key,
  id_linha_producao          numeric(10) not null,
  id_processo                numeric(10) not null,
  sequencia                  numeric(3) not null,
  -- A automatic, M manual
  pesagem_entrada            varchar(1) default 'M' not null,
  pesagem_saida              varchar(1) default 'M' not null,
  -- processes of a line with the same group are sibling processes
  agrupar                    numeric(3),
  imprimir_etiqueta          numeric(1) default 1,
  codigo_almoxarifado        numeric(6)
);
create index linha_producao_processo_linha_ix
  on trumo_pcp.linha_producao_processo (id_linha_producao, sequencia);

-- Company parameters -------------------------------------------------------------------------

create table trumo_pcp.parametros (
  codigo_empresa                numeric(4) not null primary key,
  -- movement types of the kinds of production
  producao                      numeric(4),
  reprocessamento               numeric(4),
  reclassificacao               numeric(4),
  miudos                        numeric(4),
  desossa                       numeric(4),
  -- hour at which the production day starts (its date part is not used)
  hora_inicio_dia               timestamp(0) without time zone,
  atualiza_tara_embalagem       numeric(1) default 0,
  informar_layout_reprocesso    numeric(1) default 0,
  impressao_automatica_producao numeric(1) default 0,
  impressao_automatica_miudos   numeric(1) default 0,
  impressao_automatica_tendal   numeric(1) default 0,
  sql_carne_com_osso            varchar(4000),
  utiliza_estocagem_producao    numeric(1) default 0,
  utiliza_estocagem_miudos      numeric(1) default 0,
  tipo_mov_industrializado      numeric(4),
  tara_carretilha               numeric(12,3) default 0,
  tara_gancheira                numeric(12,3) default 0,
  desmontar_pallet_ler_etq_exp  numeric(1) default 0,
  imprime_lote_abate_testeira   numeric(1) default 0,
  utiliza_controle_paradas      numeric(1) default 0,
  id_motivo_estorno             numeric(10)
);

-- Box numbering of the company.
create table trumo_pcp.parametro_numero_etiqueta (
  codigo_empresa       numeric(4) not null primary key,
  -- numeric picture of the box number (0 zero-filled digit, # optional digit); empty: 00000000
  formato_numero_caixa varchar(20),
  -- 1: the line's factory code follows the number
  imprime_empresa      numeric(1) default 0 not null
);

-- Scales and workstation peripherals -------------------------------------------------------

-- Scale models.
create table trumo_pcp.balanca (
  id_balanca                 numeric(10) not null primary key,
  descricao                  varchar(60) not null,
  -- reading routine; G is the generic frame decoder
  rotina                     varchar(2) default 'G',
  forma_envio_peso           numeric(2),
  posicao_inicio_seq_pesagem numeric(3),
  tamanho_seq_pesagem        numeric(3)
);

-- One row per workstation and company: readers, printers, controller tags and the scale
-- settings that items do not override.
create table trumo_pcp.parametro_balanca (
  id_parametro_balanca           numeric(10) not null primary key,
  estacao                        varchar(60) not null,
  codigo_empresa                 numeric(4) not null,
  balanca                        varchar(60),
  armazena_buffer                numeric(1) default 0,
  porta                          varchar(30),
  sleep                          numeric(6) default 0,
  caracter_estab                 varchar(5),
  caracter_zerada                varchar(5),
  mascara_string_peso            varchar(60),
  utiliza_estabilizacao_balanca  numeric(1) default 1,
  utiliza_estabilizacao_balancao numeric(1) default 1,
  tamanho_string                 numeric(3),
  numero_decimais                numeric(2),
  inicio_string                  numeric(3),
  fim_string                     numeric(3),
  posicoes_peso                  numeric(3),
  posicoes_estab                 numeric(3),
  quantidade_verificacao_peso    numeric(3),
  variacao_verificacao_peso      numeric(10,3),
  bits_segundos                  numeric(6),
  bits_dados                     numeric(1),
  bits_parada                    numeric(2,1),
  paridade                       varchar(10),
  controle_fluxo                 varchar(10),
  intervalo_peso                 numeric(6),
  casas_decimais_arredonda_peso  numeric(2),
  porta_leitor                   varchar(30),
  tipo_leitor                    varchar(30),
  string_inicio_leitor           varchar(20),
  string_fim_leitor              varchar(20),
  bits_segundos_leitor           numeric(6),
  bits_dados_leitor              numeric(1),
  bits_parada_leitor             numeric(2,1),
  paridade_leitor                varchar(10),
  controle_fluxo_leitor          varchar(10),
  enviar_feedback_leitor_serial  numeric(1) default 0,
  ativa_leitor_2                 numeric(1) default 0,
  porta_leitor_2                 varchar(30),
  tipo_leitor_2                  varchar(30),
  string_inicio_leitor_2         varchar(20),
  string_fim_leitor_2            varchar(20),
  bits_segundos_leitor_2         numeric(6),
  bits_dados_leitor_2            numeric(1),
  bits_parada_leitor_2           numeric(2,1),
  paridade_leitor_2              varchar(10),
  controle_fluxo_leitor_2        varchar(10),
  env_feedback_leitor_serial_2   numeric(1) default 0,
  tamanho_string_leitor_2        numeric(3),
  utiliza_leitor_ph              numeric(1) default 0,
  porta_leitor_ph                varchar(30),
  tipo_leitor_ph                 varchar(30),
  bits_segundos_leitor_ph        numeric(6),
  bits_dados_leitor_ph           numeric(1),
  bits_parada_leitor_ph          numeric(2,1),
  paridade_leitor_ph             varchar(10),
  controle_fluxo_leitor_ph       varchar(10),
  string_inicio_leitor_ph        varchar(20),
  string_fim_leitor_ph           varchar(20),
  tamanho_string_leitor_ph       numeric(3),
  tamanho_medicao_ph             numeric(3),
  posicao_inicio_medicao_ph      numeric(3),
  numero_decimais_medicao_ph     numeric(2),
  usa_spool_impressao_etiqueta   numeric(1) default 0,
  terminal_sem_porta_serial      numeric(1) default 0,
  utiliza_rfid                   numeric(1) default 0,
  equip_clas_utiliza             numeric(1) default 0,
  equip_clas_confirmacao_auto    numeric(1) default 0,
  equip_clas_carc_ini_str        varchar(20),
  equip_clas_carc_fim_str        varchar(20),
  equip_clas_porta               varchar(30),
  equip_clas_bits_segundos       numeric(6),
  equip_clas_bits_dados          numeric(1),
  equip_clas_bits_parada         numeric(2,1),
  equip_clas_paridade            varchar(10),
  equip_clas_controle_fluxo      varchar(10),
  equip_clas_inicio_toucinho     numeric(3),
  equip_clas_tamanho_toucinho    numeric(3),
  equip_clas_inicio_lombo        numeric(3),
  equip_clas_tamanho_lombo       numeric(3),
  equip_clas_inicio_pcm          numeric(3),
  equip_clas_tamanho_pcm         numeric(3),
  trocar_prod_balanca_zerada     numeric(1) default 0,
  porta_impressora_1             varchar(200),
  porta_impressora_2             varchar(200),
  terminal_dif                   numeric(1) default 0,
  -- label printer resolution: 1 203 dpi, 2 300 dpi, 3 600 dpi
  resolucao_impressora_zebra     varchar(1) default '1',
  -- line controller tags (Asuan lines): server host:port and register addresses
  plc_comunicacao                varchar(10),
  plc_tag_server                 varchar(100),
  plc_tag_identificador          varchar(100),
  plc_tag_read_item1             varchar(100),
  plc_tag_write_item1            varchar(100)
);
create unique index parametro_balanca_estacao_ux
  on trumo_pcp.parametro_balanca (estacao, codigo_empresa);

-- Scale items of a workstation: one per scale or way of reading it; padrao = 1 marks the default.
-- Null scale settings fall back to the workstation row (the weighing sequence to the model).
create table trumo_pcp.parametro_balanca_item (
  id_parametro_balanca_item     numeric(10) not null primary key,
  id_parametro_balanca          numeric(10) not null,
  id_balanca                    numeric(10),
  descricao                     varchar(60),
  padrao                        numeric(1) default 0,
  -- S serial, I TCP
  comunicacao                   varchar(1) default 'S',
  ip                            varchar(100),
  ip_porta                      numeric(5),
  tamanho_buffer                numeric(4),
  comando_leitura_balanca       numeric(3),
  protocolo_captura_peso        numeric(2),
  detectar_porta_serial         numeric(1) default 0,
  armazena_buffer               numeric(1),
  porta                         varchar(30),
  sleep                         numeric(6),
  caracter_estab                varchar(5),
  caracter_zerada               varchar(5),
  mascara_string_peso           varchar(60),
  utiliza_estabilizacao_balanca numeric(1),
  tamanho_string                numeric(3),
  numero_decimais               numeric(2),
  inicio_string                 numeric(3),
  fim_string                    numeric(3),
  posicoes_peso                 numeric(3),
  posicoes_estab                numeric(3),
  quantidade_verificacao_peso   numeric(3),
  variacao_verificacao_peso     numeric(10,3),
  bits_segundos                 numeric(6),
  bits_dados                    numeric(1),
  bits_parada                   numeric(2,1),
  paridade                      varchar(10),
  controle_fluxo                varchar(10),
  intervalo_peso                numeric(6),
  casas_decimais_arredonda_peso numeric(2),
  forma_envio_peso              numeric(2),
  posicao_inicio_seq_pesagem    numeric(3),
  tamanho_seq_pesagem           numeric(3)
);
create index parametro_balanca_item_pb_ix
  on trumo_pcp.parametro_balanca_item (id_parametro_balanca);

-- Records the port the station's search found for a scale item, so that the item's next
-- settings load names it.
create or replace function trumo_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(
  p_id_parametro_balanca_item numeric, p_porta varchar)
returns void language plpgsql as $$
begin
  update trumo_pcp.parametro_balanca_item
     set porta = p_porta
   where id_parametro_balanca_item = p_id_parametro_balanca_item;
end;
$$;

-- Pre-labels, stock entries, station records -------------------------------------------------

-- Pre-label printed when the box is packed; its id is the serial the line reads off the box.
create table trumo_pcp.pre_etiqueta (
  id_pre_etiqueta     numeric(10) not null primary key,
  -- the same pre-label in the 7-character form some line controllers read
  id_alfa             varchar(7),
  id_linha_producao   numeric(10),
  codigo_produto      varchar(9),
  sequencial_produto  numeric(10),
  peso_liquido        numeric(12,3),
  tara                numeric(12,3),
  pecas               numeric(5),
  id_tabela_pcp       numeric(10),
  -- S: the box is a sample, to be collected before it is registered
  amostra             varchar(1) default 'N',
  data_coleta_amostra timestamp(0) without time zone,
  data_criacao        timestamp(0) without time zone default localtimestamp not null,
  usuario_criacao     varchar(30)
);

create index pre_etiqueta_id_alfa_ix on trumo_pcp.pre_etiqueta (id_alfa);

-- Registered production boxes.
create table trumo_pcp.lote_entrada (
  id_lote_entrada           numeric(10) not null primary key,
  numero_caixa              varchar(20),
  data_producao             timestamp(0) without time zone,
  sequencial_produto        numeric(10),
  peso                      numeric(12,3),
  tipo_movimento            numeric(4),
  especie_movimento         varchar(2),
  data_validade             timestamp(0) without time zone,
  quantidade                numeric(7),
  tipo_embalagem            varchar(2),
  tara_total                numeric(12,3),
  estorno                   numeric(1) default 0 not null,
  segunda_via               numeric(1) default 0 not null,
  reprocessamento           numeric(1) default 0,
  reimpressao               numeric(1) default 0,
  producao                  numeric(1) default 1,
  liberado                  numeric(1) default 0,
  codigo_almoxarifado       numeric(6),
  tara_embalagem            numeric(12,3),
  tara_caixa                numeric(12,3),
  data_etiqueta             timestamp(0) without time zone,
  usuario_criacao           varchar(30),
  id_idioma                 numeric(3),
  data_impressa             timestamp(0) without time zone,
  sexo                      varchar(1),
  origem                    varchar(1),
  nome_terminal             varchar(60),
  id_tabela_pcp             numeric(10),
  id_item_tabela_pcp        numeric(10),
  id_parametro_lote         numeric(10),
  id_linha_producao         numeric(10),
  codigo_sif                numeric(6),
  utiliza_processo_producao numeric(1) default 0,
  peso_recipiente           numeric(12,3) default 0,
  qtde_vara                 numeric(5) default 0,
  tara_total_vara           numeric(12,3) default 0,
  id_ordem_venda            numeric(10),
  data_abate                timestamp(0) without time zone,
  -- measured net weight of a box registered with its product's standard weight
  peso_padrao_real          numeric(12,3),
  id_processo               numeric(10),
  data_criacao              timestamp(0) without time zone default localtimestamp not null
);
create index lote_entrada_item_ix on trumo_pcp.lote_entrada (id_item_tabela_pcp);
create index lote_entrada_numero_caixa_ix on trumo_pcp.lote_entrada (numero_caixa);

-- Every outcome of the automated station: registered boxes and rejected ones.
create table trumo_pcp.producao_automatica (
  id_producao_automatica numeric(12) not null primary key,
  id_linha_producao      numeric(10),
  id_pre_etiqueta        numeric(10),
  id_lote_entrada        numeric(10),
  data_producao          timestamp(0) without time zone,
  data_criacao           timestamp(0) without time zone default localtimestamp not null,
  usuario_criacao        varchar(30),
  string_plc             varchar(4000),
  mensagem_erro          varchar(4000),
  id_tabela_pcp          numeric(10),
  origem_automatica      numeric(1) default 1
);
-- The station's grid reads one day at a time, newest first, for one line or for every line (a
-- record without line is line 0): its page is read straight off an index in that order, whatever
-- the day's statistics say.
create index producao_automatica_dia_ix
  on trumo_pcp.producao_automatica (date_trunc('day', data_criacao), id_producao_automatica);
create index producao_automatica_dia_linha_ix
  on trumo_pcp.producao_automatica (date_trunc('day', data_criacao), coalesce(id_linha_producao, 0),
                                    id_producao_automatica);
-- Each box checks whether its pre-label was already registered.
create index producao_automatica_pre_etq_ix
  on trumo_pcp.producao_automatica (id_pre_etiqueta);
-- One registered box per pre-label, whatever station registers it: a second registration (a
-- resend, another station fed the same pre-label) is refused by the database itself. Only the
-- success record counts: a box whose label failed carries more records with its stock entry.
create unique index producao_automatica_caixa_uk
  on trumo_pcp.producao_automatica (id_pre_etiqueta)
  where id_lote_entrada is not null and mensagem_erro = 'Gerado Lote Entrada';

create sequence trumo_pcp.sq_pre_etiqueta;
create sequence trumo_pcp.sq_lote_entrada;
create sequence trumo_pcp.sq_producao_automatica;
create sequence trumo_pcp.sq_numero_caixa;

-- Production orders and their resolution by the station ---------------------------------------

-- The company's default order and whether orders must have their production started (hours
-- history) before the station may use them; a null utiliza_controle_producao excludes the
-- default order.
alter table trumo_pcp.parametros
  add column id_tabela_pcp             numeric(10),
  add column utiliza_controle_producao numeric(1) default 0;

-- Shifts; an order with a shift is shown to the stations only during it.
create table trumo_pcp.turno (
  id_turno    numeric(10) not null primary key,
  descricao   varchar(60) not null,
  -- only the time of day is used; a shift whose end is not after its start ends the next day
  hora_inicio timestamp(0) without time zone not null,
  hora_fim    timestamp(0) without time zone not null
);

-- Production orders (TABELA_PCP).
create table trumo_pcp.tabela_pcp (
  id_tabela_pcp       numeric(10) not null primary key,
  codigo_empresa      numeric(4) not null,
  descricao           varchar(100),
  id_linha_producao   numeric(10),
  -- A open, F closed, X cancelled
  situacao            varchar(1) default 'A' not null,
  -- the day the order is scheduled for; null: a generic order, for any day
  data_programacao    timestamp(0) without time zone,
  -- lower first
  prioridade          numeric(5),
  -- P production (piece control and internal labels apply), D deboning, R reprocessing
  operacao            varchar(1) default 'P',
  -- origin of the order's boxes; null: the product line's origin
  origem              varchar(1),
  id_ordem_venda      numeric(10),
  -- 1: the slaughter lot is printed on the labels
  lote_abate_etiqueta numeric(1) default 0,
  id_familia          numeric(10),
  id_turno            numeric(10),
  data_criacao        timestamp(0) without time zone default localtimestamp not null
);
create index tabela_pcp_linha_ix on trumo_pcp.tabela_pcp (id_linha_producao, situacao);

-- Items of an order: one product each, with its limits, tares, dates and label settings.
create table trumo_pcp.item_tabela_pcp (
  id_item_tabela_pcp            numeric(10) not null primary key,
  id_tabela_pcp                 numeric(10) not null,
  sequencial_produto            numeric(10) not null,
  -- A open, S suspended, C concluded
  situacao                      varchar(1) default 'A' not null,
  -- lower first, within the order
  prioridade_producao           numeric(5),
  id_processo                   numeric(10),
  -- planned quantity: boxes when tipo_unidade_medida is U (also when null), else kg (P)
  quantidade_produzir           numeric(12,3),
  tipo_unidade_medida           varchar(1),
  -- percentage the station may produce beyond the planned quantity
  tolerancia                    numeric(6,2),
  quantidade_produzida          numeric(12,3) default 0,
  qtd_minima_pecas              numeric(5),
  qtd_maxima_pecas              numeric(5),
  -- net weight limits of a box, kg; null or 0: 0.7 and 1.7 times the product's gross weight
  limite_minimo_peso            numeric(12,3),
  limite_maximo_peso            numeric(12,3),
  -- percentage a box may weigh below the product's gross weight (labels' weight limit)
  percentual_variacao_embalagem numeric(6,2),
  id_parametro_lote             numeric(10),
  -- tare of the order's box, replacing the packaging's; and a packaging tare of its own
  tara_ordem_producao           numeric(12,3),
  tara_embalagem                numeric(12,3),
  id_idioma                     numeric(3),
  data_producao                 timestamp(0) without time zone,
  data_etiqueta                 timestamp(0) without time zone,
  data_abate                    timestamp(0) without time zone,
  dias_validade                 numeric(5),
  dias_congelamento             numeric(5),
  imprime_validade              numeric(1),
  sexo                          varchar(1),
  id_ordem_venda                numeric(10),
  id_layout_exp                 numeric(10),
  id_layout_exp_reprocesso      numeric(10),
  -- pieces of this product per head that entered the item (piece traceability); null: 1
  fator_rastreabilidade         numeric(8,3),
  imprime_etiqueta_pallet       numeric(1) default 0,
  id_layout_etiqueta_pallet     numeric(10),
  quantidade_produzida_pallet   numeric(8),
  -- C boxes, else kg
  unidade_produzida_pallet      varchar(1),
  enderecar_automaticamente     numeric(1),
  id_endereco_almoxarifado      numeric(10),
  pallet_distinto               numeric(1) default 0,
  exige_etiqueta_interna        numeric(1) default 0
);
create index item_tabela_pcp_ordem_ix on trumo_pcp.item_tabela_pcp (id_tabela_pcp);
create index item_tabela_pcp_produto_ix on trumo_pcp.item_tabela_pcp (sequencial_produto, situacao);

-- Hours history of an order: one row per period of production. situacao: A opened (waiting or
-- paused), S in production, F period closed. data_encerramento ends the order's production.
create table trumo_pcp.historico_horas_tabela_pcp (
  id_historico_horas_tabela_pcp numeric(10) not null primary key,
  id_tabela_pcp                 numeric(10) not null,
  situacao                      varchar(1) not null,
  data_inicio                   timestamp(0) without time zone,
  usuario_inicio                varchar(30),
  data_fechamento               timestamp(0) without time zone,
  usuario_fechamento            varchar(30),
  data_encerramento             timestamp(0) without time zone,
  usuario_encerramento          varchar(30)
);
create index historico_horas_tabela_pcp_ix
  on trumo_pcp.historico_horas_tabela_pcp (id_tabela_pcp, id_historico_horas_tabela_pcp);

-- Production-control situation of an order: 'Não Iniciada' without history, 'Encerrada' once
-- a period ended the order, 'Iniciada' otherwise.
create or replace function trumo_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(
  p_id_tabela_pcp numeric)
returns varchar
language plpgsql stable as $$
begin
  return (select case when count(*) = 0 then 'Não Iniciada'
                      when count(h.data_encerramento) > 0 then 'Encerrada'
                      else 'Iniciada' end
            from trumo_pcp.historico_horas_tabela_pcp h
           where h.id_tabela_pcp = p_id_tabela_pcp);
end
$$;

-- Situation of the order's latest history row; null without history.
create or replace function trumo_pcp.pkg_historico_horas_tabela_pcp_situacao_historico(
  p_id_tabela_pcp numeric)
returns varchar
language plpgsql stable as $$
begin
  return (select h.situacao
            from trumo_pcp.historico_horas_tabela_pcp h
           where h.id_tabela_pcp = p_id_tabela_pcp
           order by h.id_historico_horas_tabela_pcp desc
           limit 1);
end
$$;

-- Whether an order is shown on a line now: null when the order has no shift (or the shift is
-- unknown), 1 during its shift, 0 outside it. p_tipo is the kind of screen asking (I: the
-- station's input); every kind follows the same rule here.
create or replace function trumo_pcp.pkg_linha_producao_visualizaopturno(
  p_id_tabela_pcp numeric, p_id_linha_producao numeric, p_tipo varchar)
returns numeric
language plpgsql stable as $$
begin
  return (select case
                   when tu.hora_inicio::time < tu.hora_fim::time
                     then case when localtime >= tu.hora_inicio::time and localtime < tu.hora_fim::time
                               then 1 else 0 end
                   else case when localtime >= tu.hora_inicio::time or localtime < tu.hora_fim::time
                             then 1 else 0 end
                 end
            from trumo_pcp.tabela_pcp t
            join trumo_pcp.turno tu on tu.id_turno = t.id_turno
           where t.id_tabela_pcp = p_id_tabela_pcp);
end
$$;

-- Lot parameters of order items: the lot number printed on the boxes.
create table trumo_pcp.parametro_lote (
  id_parametro_lote numeric(10) not null primary key,
  codigo_empresa    numeric(4),
  descricao         varchar(60),
  numero_lote       varchar(20),
  operacao          varchar(1)
);

-- Piece traceability: heads that entered an order item from slaughter (A) or deboning (D).
-- The pieces still available to an item's product are
--   entered heads x the item's fator_rastreabilidade (1 when null)
--   - pieces of the stock entries (producao = 1, estorno = 0) of the item's order whose product
--     is the item's product or shares its id_grupo_peca
--   - pieces of that order's entries of products composed of it (trumo_ven.composicao_produto),
--     each piece counting quantidade_pecas,
-- rounded to 2 decimals (statement Q_ValidarEtiqueta of the station).
create table trumo_pcp.entrada_peca_item_pcp (
  id_entrada_peca_item_pcp numeric(10) not null primary key,
  id_item_tabela_pcp       numeric(10) not null,
  origem                   varchar(1) not null,
  quantidade_cabecas       numeric(8) not null,
  data_entrada             timestamp(0) without time zone default localtimestamp not null,
  estorno                  numeric(1) default 0 not null
);
create index entrada_peca_item_pcp_item_ix on trumo_pcp.entrada_peca_item_pcp (id_item_tabela_pcp);
create index lote_entrada_ordem_ix on trumo_pcp.lote_entrada (id_tabela_pcp);

-- The module works as trumo_user (SET ROLE after connecting). Files after this one rely on the
-- default privileges of 00_trumo.sql.
grant usage on schema trumo, trumo_pcp, trumo_ven, trumo_mat, trumo_fis, trumo_pec to trumo_user;
grant all on all tables in schema trumo, trumo_pcp, trumo_ven, trumo_mat, trumo_fis, trumo_pec
  to trumo_user;
grant all on all sequences in schema trumo, trumo_pcp, trumo_ven, trumo_mat, trumo_fis, trumo_pec
  to trumo_user;
grant execute on all routines in schema trumo, trumo_pcp, trumo_ven, trumo_mat, trumo_fis, trumo_pec
  to trumo_user;
grant select on public.dual to trumo_user;

-- Separation lots and samples of the station -----------------------------------------------------
-- (after the grants: the default privileges of 00_trumo.sql give these objects to trumo_user)

-- Boxes of a product and production day are grouped into lots that a destination's inspection
-- samples (trumo_pec.destino_abate). Lot sequences restart every day, over all products.
create table trumo_pcp.lote_separacao (
  id_lote_separacao  numeric(10) not null primary key,
  codigo_empresa     numeric(4),
  data_lote          timestamp(0) without time zone not null,
  sequencial_produto numeric(10) not null,
  sequencia_lote     numeric(6) not null,
  peso_limite_lote   numeric(14,3),
  peso_produzido     numeric(14,3) default 0,
  -- samples the lot needs
  total_amostras     numeric(5) default 0,
  -- A open, F closed
  situacao           varchar(1) default 'A' not null
);
create index lote_separacao_dia_ix on trumo_pcp.lote_separacao (data_lote, sequencial_produto);
create sequence trumo_pcp.sq_lote_separacao;

-- The lot a weighed box joined, its place in it and its sample marks. amostra_automatica = 1 when
-- the station chose the box as a sample; ultima_etiqueta_lote = 1 when the box's lot had all its
-- samples (or the order item its planned weight) when the box was weighed.
alter table trumo_pcp.pre_etiqueta
  add column if not exists id_lote_separacao      numeric(10),
  add column if not exists sequencia_etiqueta     numeric(6),
  add column if not exists amostra_automatica     numeric(1) default 0,
  add column if not exists user_separacao_amostra varchar(30),
  add column if not exists data_separacao_amostra timestamp(0) without time zone,
  add column if not exists ultima_etiqueta_lote   numeric(1) default 0;
create index pre_etiqueta_lote_ix on trumo_pcp.pre_etiqueta (id_lote_separacao);
create index pre_etiqueta_produto_dia_ix on trumo_pcp.pre_etiqueta (sequencial_produto, data_criacao);
create index pre_etiqueta_ordem_ix on trumo_pcp.pre_etiqueta (id_tabela_pcp, sequencial_produto);

-- Lot label (PKG_LOTE_SEPARACAO.ETIQUETA_LOTE). The picture is read left to right; each run of
-- one of these capital letters is replaced, every other character is copied:
--   D  day, M  month, J  day of the year: zero-filled to the run's length (DD, MM, JJJ);
--   A  year: its last digits, as many as the run is long (AA 24, AAAA 2024);
--   P  product code, S  lot sequence: zero-filled on the left to the run's length, never cut
--      (P alone is the code as it is).
-- A null or empty picture is 'DDMMAA-P-SSS'. Null date, product or sequence give null.
create or replace function trumo_pcp.pkg_lote_separacao_etiqueta_lote(p_data_lote timestamp,
                                                                     p_codigo_produto varchar,
                                                                     p_sequencia_lote numeric,
                                                                     p_formatacao_lote varchar)
returns varchar
language plpgsql immutable as $$
declare
  v_formato text := coalesce(nullif(p_formatacao_lote, ''), 'DDMMAA-P-SSS');
  v_saida   text := '';
  v_i       integer := 1;
  v_n       integer;
  v_c       text;
  v_valor   text;
begin
  if p_data_lote is null or p_codigo_produto is null or p_sequencia_lote is null then
    return null;
  end if;
  while v_i <= length(v_formato) loop
    v_c := substr(v_formato, v_i, 1);
    v_n := 1;
    while substr(v_formato, v_i + v_n, 1) = v_c loop
      v_n := v_n + 1;
    end loop;
    v_valor := case v_c
                 when 'D' then extract(day from p_data_lote)::integer::text
                 when 'M' then extract(month from p_data_lote)::integer::text
                 when 'J' then extract(doy from p_data_lote)::integer::text
                 when 'A' then right(lpad(extract(year from p_data_lote)::integer::text, 4, '0'), least(v_n, 4))
                 when 'P' then p_codigo_produto
                 when 'S' then trunc(p_sequencia_lote)::text
               end;
    if v_valor is null then
      v_saida := v_saida || repeat(v_c, v_n);
    else
      v_saida := v_saida || lpad(v_valor, greatest(v_n, length(v_valor)), '0');
    end if;
    v_i := v_i + v_n;
  end loop;
  return v_saida;
end;
$$;

-- Production of an order item --------------------------------------------------------------------

-- Running totals of the production entries (producao = 1) of each order item, kept by the host
-- as entries are written, so that the station's completion check of an item costs the same at
-- its first box and at its ten-thousandth.
create table trumo_pcp.item_tabela_pcp_producao (
  id_item_tabela_pcp numeric(10) not null primary key,
  quantidade         numeric not null default 0, -- production entries
  peso               numeric not null default 0  -- their summed weight (null weights count 0)
);

create or replace function trumo_pcp.lote_entrada_totaliza_item()
returns trigger
language plpgsql as $$
begin
  if tg_op in ('UPDATE', 'DELETE') and old.producao = 1 and old.id_item_tabela_pcp is not null then
    update trumo_pcp.item_tabela_pcp_producao
       set quantidade = quantidade - 1,
           peso = peso - coalesce(old.peso, 0)
     where id_item_tabela_pcp = old.id_item_tabela_pcp;
  end if;
  if tg_op in ('INSERT', 'UPDATE') and new.producao = 1 and new.id_item_tabela_pcp is not null then
    insert into trumo_pcp.item_tabela_pcp_producao as t (id_item_tabela_pcp, quantidade, peso)
    values (new.id_item_tabela_pcp, 1, coalesce(new.peso, 0))
    on conflict (id_item_tabela_pcp)
    do update set quantidade = t.quantidade + 1, peso = t.peso + excluded.peso;
  end if;
  return null;
end
$$;

create or replace function trumo_pcp.lote_entrada_zera_totais()
returns trigger
language plpgsql as $$
begin
  delete from trumo_pcp.item_tabela_pcp_producao;
  return null;
end
$$;

create trigger lote_entrada_totaliza_item_tg
  after insert or delete or update of producao, peso, id_item_tabela_pcp on trumo_pcp.lote_entrada
  for each row execute function trumo_pcp.lote_entrada_totaliza_item();
create trigger lote_entrada_zera_totais_tg
  after truncate on trumo_pcp.lote_entrada
  for each statement execute function trumo_pcp.lote_entrada_zera_totais();

-- The produced quantity of an order item: the number of its production entries (stock entries
-- with producao = 1) when p_tipo_unidade_medida is 'U', else their summed weight.
create or replace function trumo_pcp.pkg_item_tabela_pcp_quantidade_produzida(
  p_id_item_tabela_pcp numeric, p_tipo_unidade_medida varchar)
returns numeric
language sql stable as $$
  select coalesce((select case when p_tipo_unidade_medida = 'U' then t.quantidade else t.peso end
                     from trumo_pcp.item_tabela_pcp_producao t
                    where t.id_item_tabela_pcp = p_id_item_tabela_pcp), 0)
$$;
