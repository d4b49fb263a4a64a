-- Demo plant: one company, one automated line per kind of controller, the demo workstation's
-- peripherals, products, pre-labels and a day of station records for today (and two boxes
-- yesterday), so that the station window has something to show whenever the demo is loaded.

-- Company, users, configuration ------------------------------------------------------------

insert into trumo_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj, cidade, uf, sif, logotipo)
values (1, 'Frigorífico Vale Verde Ltda', 'Vale Verde', '12.345.678/0001-90', 'Chapecó', 'SC', 1234,
        decode('iVBORw0KGgoAAAANSUhEUgAAAGAAAAAwCAIAAABhdOiYAAAAdElEQVR42u3ZsQ0AEAAEQEOoTWJOMxnHBvQSoqCR'
               '+3ypukb40GWbgOAIqMSkUwEBAgQIECBAgAABAgQIECBAgAAB0hWQ+JMGBMiq4RYDBAiQAroP1Gqe+scZQIAA'
               'AQIECBAgQIDeAnlqAAIECBAgy6pd7MMM/Fi3WrT/TNUAAAAASUVORK5CYII=', 'base64'));

-- The login that loads the demo and the fixed user DEMO work on company 1 and on every line.
insert into trumo.usuario_empresa (usuario, codigo_empresa)
select usuario, 1 from (select upper(session_user)::varchar as usuario union select 'DEMO') u;

insert into trumo.config_trumo (id_config_trumo, utiliza_rendimento) values (1, 0);

insert into trumo_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, codigo_especie) values
  (1, 'Entrada de produção', 'E'),
  (2, 'Entrada de reprocesso', 'E'),
  (3, 'Entrada de reclassificação', 'E'),
  (4, 'Entrada de miúdos', 'E'),
  (5, 'Entrada de desossa', 'E'),
  (6, 'Entrada de industrializado', 'E'),
  (50, 'Estorno de produção', 'S');

insert into trumo_pcp.parametros (codigo_empresa, producao, reprocessamento, reclassificacao, miudos,
                                  desossa, hora_inicio_dia, impressao_automatica_producao,
                                  tipo_mov_industrializado, tara_carretilha, tara_gancheira,
                                  id_motivo_estorno)
values (1, 1, 2, 3, 4, 5, timestamp '1900-01-01 05:00:00', 1, 6, 2.000, 0.450, 1);

insert into trumo_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa)
values (1, '00000000', 1);

insert into trumo_pec.parametros (codigo_empresa, habilitado_ue) values (1, 1);

-- Products ---------------------------------------------------------------------------------

insert into trumo_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_barra,
                               peso_liquido, peso_bruto, tara_producao, dias_validade) values
  (1, '10101', 'PICANHA BOVINA RESFRIADA CX 20KG',   '7890000101015', 20.000, 21.000, 1.000, 60),
  (2, '10102', 'ALCATRA BOVINA RESFRIADA CX 18KG',   '7890000101022', 18.000, 18.900, 0,     60),
  (3, '20201', 'LOMBO SUINO CONGELADO CX 15KG',      '7890000202019', 15.000, 15.800, 0.800, 365),
  (4, '20202', 'PERNIL SUINO CONGELADO CX 22KG',     '7890000202026', 22.000, 23.000, 1.000, 365),
  (5, '30301', 'FIGADO BOVINO CONGELADO CX 12KG',    '7890000303013', 12.000, 12.600, 0.600, 365);

-- Lines --------------------------------------------------------------------------------------

insert into trumo_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa,
                                      codigo_almoxarifado_producao, fornecedor_esteira_automat,
                                      utiliza_esteira_automatizada, tipo_processo, codigo_fabrica,
                                      imprime_etiqueta_erro, timeout_pesagem, host_automatizacao,
                                      port_automatizacao) values
  (1, 1, 'LINHA 1 - SERIAL',    1, 101, 'Serial',    1, 'D', '001', 1, 3000, null,        null),
  (2, 1, 'LINHA 2 - APLIPACK',  1, 102, 'Aplipack',  1, 'D', '002', 0, 3000, '127.0.0.1', 9101),
  (3, 1, 'LINHA 3 - TORFRESMA', 1, 103, 'Torfresma', 1, 'D', '003', 0, 3000, '127.0.0.1', 9102),
  (4, 1, 'LINHA 4 - ASUAN',     1, 104, 'Asuan',     1, 'D', '004', 1, 3000, null,        null),
  -- not automated: its boxes are refused by the station
  (5, 1, 'LINHA 5 - MANUAL',    1, 105, null,        0, 'D', '005', 0, 3000, null,        null);

insert into trumo_pcp.usuario_linha_producao (usuario, id_linha_producao)
select u.usuario, l.id_linha_producao
  from (select upper(session_user)::varchar as usuario union select 'DEMO') u
 cross join trumo_pcp.linha_producao l;

insert into trumo_pcp.processo (id_processo, descricao) values
  (1, 'EMBALAGEM PRIMÁRIA'),
  (2, 'EMBALAGEM SECUNDÁRIA'),
  (3, 'PESAGEM FINAL');

-- Per line: an automatic first process and two processes weighed by hand on output.
insert into trumo_pcp.linha_producao_processo (id_linha_producao_processo, id_linha_producao, id_processo,
                                               sequencia, pesagem_entrada, pesagem_saida, agrupar,
                                               imprimir_etiqueta, codigo_almoxarifado)
select l.id_linha_producao * 10 + p.id_processo, l.id_linha_producao, p.id_processo, p.id_processo,
       case p.id_processo when 2 then 'M' else 'A' end,
       case p.id_processo when 1 then 'A' else 'M' end,
       case p.id_processo when 3 then 2 else 1 end,
       case p.id_processo when 1 then 0 else 1 end,
       case p.id_processo when 2 then 200 + l.id_linha_producao end
  from trumo_pcp.linha_producao l
 cross join trumo_pcp.processo p;

-- Demo workstation ---------------------------------------------------------------------------

insert into trumo_pcp.balanca (id_balanca, descricao, rotina) values
  (1, 'BALANÇA GENÉRICA SERIAL', 'G'),
  (2, 'BALANÇA GENÉRICA TCP', 'G');

-- Scale frames: E (stable) or I, six digits of grams (three decimals of kg), CR; over TCP the
-- frames start with STX, which the TCP item names as its start character.
insert into trumo_pcp.parametro_balanca (
  id_parametro_balanca, estacao, codigo_empresa, balanca,
  porta, sleep, caracter_estab, caracter_zerada, utiliza_estabilizacao_balanca,
  utiliza_estabilizacao_balancao, tamanho_string, numero_decimais, inicio_string, fim_string,
  posicoes_peso, posicoes_estab, quantidade_verificacao_peso, variacao_verificacao_peso,
  bits_segundos, bits_dados, bits_parada, paridade, controle_fluxo, intervalo_peso,
  porta_leitor, tipo_leitor, string_inicio_leitor, string_fim_leitor, bits_segundos_leitor,
  bits_dados_leitor, bits_parada_leitor, paridade_leitor, controle_fluxo_leitor,
  porta_impressora_1, resolucao_impressora_zebra,
  plc_comunicacao, plc_tag_server, plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1)
values (
  1, 'DEMO-ESTACAO', 1, 'BALANÇA GENÉRICA SERIAL',
  'COM1', 0, 'E', 'Z', 1,
  1, 6, 3, 0, 13,
  2, 1, 2, 0,
  9600, 8, 1, 'NENHUM', 'NENHUM', 0,
  'COM2', 'SERIAL', null, chr(13), 9600,
  8, 1, 'NENHUM', 'NENHUM',
  'tcp://127.0.0.1:9100', '1',
  'OPC', '127.0.0.1:1502', '100', '200', '101');

insert into trumo_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,
                                              descricao, padrao, comunicacao, ip, ip_porta,
                                              tamanho_buffer, protocolo_captura_peso,
                                              detectar_porta_serial, inicio_string) values
  (1, 1, 1, 'BALANÇA SERIAL COM1', 1, 'S', null,        null, 0, 0, 0, null),
  (2, 1, 2, 'BALANÇA TCP',         0, 'I', '127.0.0.1', 9103, 7, 0, 0, 2);

-- Pre-labels ---------------------------------------------------------------------------------

-- Serial of a pre-label: 1000 000 000 + line * 1000 + n. n 1..7 are read today (1001 and 1002
-- of line 1 yesterday); n 101..103 are free for the simulators; 1000001104 is a sample box that
-- was not collected. The alphanumeric id is P, the line and n on five digits.
create temporary table demo_linha (id_linha_producao numeric, codigo_produto varchar, pecas numeric,
                                   tara numeric, temperatura varchar, usadas integer);
insert into demo_linha values
  (1, '10101', 12, 1.000, 'R', 7),
  (2, '10102', 10, 0.900, 'R', 4),
  (3, '20201',  8, 0.800, 'C', 5),
  (4, '20202', 14, 1.000, 'C', 5),
  (5, '30301',  6, 0.600, 'C', 1);

insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, codigo_produto,
                                    sequencial_produto, peso_liquido, tara, pecas, amostra,
                                    data_criacao, usuario_criacao)
select 1000000000 + l.id_linha_producao * 1000 + n.n,
       'P' || l.id_linha_producao || lpad(n.n::text, 5, '0'),
       l.id_linha_producao, p.codigo_produto, p.sequencial_produto, p.peso_liquido, l.tara, l.pecas,
       case when l.id_linha_producao = 1 and n.n = 104 then 'S' else 'N' end,
       case when l.id_linha_producao = 1 and n.n <= 2 then current_date - 1 + time '05:30'
            else greatest(current_date, localtimestamp(0) - interval '2 hours') end,
       'DEMO'
  from demo_linha l
  join trumo_ven.produto p on p.codigo_produto = l.codigo_produto
 cross join lateral (select generate_series(1, l.usadas) as n
                     union all
                     select generate_series(101, case l.id_linha_producao when 1 then 104
                                                                          when 5 then 101 else 103 end)) n;

-- Station records ----------------------------------------------------------------------------

-- One row per box the stations saw: day (0 today, -1 yesterday), time (yesterday only), the
-- record's line, the pre-label, pieces and net weight read, the message and, for a registered
-- box, its stock entry. A reading string is made up from them unless one is given.
create temporary table demo_caixa (id_producao_automatica numeric, dia integer, hora time,
                                   id_linha_producao numeric, id_pre_etiqueta numeric, pecas numeric,
                                   peso_liquido numeric, mensagem varchar, id_lote_entrada numeric,
                                   string_plc varchar, data_criacao timestamp(0));
insert into demo_caixa values
  ( 1, -1, '14:10', 1, 1000001001, 12, 20.050, 'Gerado Lote Entrada', 1, null),
  ( 2, -1, '14:12', 1, 1000001002, 12, 19.980, 'Gerado Lote Entrada', 2, null),
  ( 3,  0, null, 1, 1000001003, 12, 20.110, 'Gerado Lote Entrada', 3, null),
  ( 4,  0, null, 1, 1000001004, 12, 20.240, 'Gerado Lote Entrada', 4, null),
  ( 5,  0, null, 1, 1000001004, 12, 20.240,
    'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)', null, null),
  ( 6,  0, null, 1, 1000001005, 11, 13.450, 'ERROR_0008: Peso abaixo do permitido', null, null),
  ( 7,  0, null, 1, null, null, null,
    'ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)', null,
    '0000101011000009999R1 12%21350g'),
  ( 8,  0, null, 1, null, null, null,
    'ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.: 00001010110000010',
    null, '00000000000000000000000000000g'),
  ( 9,  0, null, 1, 1000001006, 12, 20.300, 'Gerado Lote Entrada', 5, null),
  (10,  0, null, 1, 1000001007, 12, null, 'ERROR_0002: Não leitura de peso na balança', null,
    '0000101011000001007R1 12%'),
  -- the first box after a start on line 2 could not be read: no line known yet
  (11,  0, null, null, null, null, null, 'ERROR_0023: Não leitura de pré-etiqueta na Aplipack', null,
    null),
  (12,  0, null, 2, 1000002001, 10, 18.120, 'Gerado Lote Entrada', 6, null),
  (13,  0, null, 2, 1000002002, 10, 18.050, 'Gerado Lote Entrada', 7, null),
  (14,  0, null, 2, 1000002003, 10, 33.500, 'ERROR_0009: Peso acima do permitido', null, null),
  (15,  0, null, 2, 1000002002, 10, 18.050,
    'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)', null, null),
  (16,  0, null, 2, 1000002004, 10, 17.990, 'Gerado Lote Entrada', 8, null),
  (17,  0, null, 3, 1000003001,  8, 15.120, 'Gerado Lote Entrada', 9, null),
  (18,  0, null, 3, 1000003002,  8, 15.060, 'Gerado Lote Entrada', 10, null),
  (19,  0, null, 3, 1000003003,  8, 15.200, 'ERROR_0006: Código sem ordem de produção', null, null),
  -- a pre-label of the manual line read on line 3: the record carries the pre-label's line
  (20,  0, null, 5, 1000005001,  6, 12.100,
    'ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática', null, null),
  (21,  0, null, 3, 1000003004, 10, 15.000, 'ERROR_0012: Quantidade de peças acima do permitido', null, null),
  (22,  0, null, 3, 1000003005,  8, 15.090, 'Gerado Lote Entrada', 11, null),
  (23,  0, null, 4, 1000004001, 14, 22.100, 'Gerado Lote Entrada', 12, null),
  (24,  0, null, 4, 1000004002, 14, 22.180, 'Gerado Lote Entrada', 13, null),
  (25,  0, null, 4, 1000004003,  0, 22.050, 'ERROR_0010: Não leitura de quantidade de peças', null, null),
  (26,  0, null, 4, 1000004001, 14, 22.100,
    'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)', null, null),
  -- an unreadable pre-label: the serial read is all zeros, and no pre-label has it
  (27,  0, null, 4, 0, null, null, 'ERROR_0001: Não leitura de pré-etiqueta na balança', null,
    '0000000000000000000C1 00%23100g'),
  (28,  0, null, 4, 1000004004, 14, 22.240, 'Gerado Lote Entrada', 14, null),
  (29,  0, null, 4, 1000004005, 14, 15.800, 'ERROR_0008: Peso abaixo do permitido', null, null);

-- Today's boxes came two minutes apart up to the moment the demo is loaded (never before
-- midnight), so that none lies in the future.
update demo_caixa
   set data_criacao = case when dia < 0 then current_date + dia + hora
                           else greatest(current_date, localtimestamp(0)
                                         - (30 - id_producao_automatica) * interval '2 minutes') end;

-- Stock entries of the registered boxes. The order of line n is 1000 + n; box numbers are the
-- entry's number on eight digits followed by the line's factory code.
insert into trumo_pcp.lote_entrada (
  id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento,
  especie_movimento, data_validade, quantidade, tipo_embalagem, tara_total, estorno, segunda_via,
  reprocessamento, reimpressao, producao, liberado, codigo_almoxarifado, tara_embalagem, tara_caixa,
  data_etiqueta, usuario_criacao, id_idioma, data_impressa, origem, nome_terminal, id_tabela_pcp,
  id_linha_producao, codigo_sif, utiliza_processo_producao, peso_recipiente, qtde_vara,
  tara_total_vara, data_abate, data_criacao)
select c.id_lote_entrada,
       lpad(c.id_lote_entrada::text, 8, '0') || lp.codigo_fabrica,
       current_date + c.dia,
       p.sequencial_produto, c.peso_liquido, 1, 'E',
       current_date + c.dia + p.dias_validade::integer,
       c.pecas, '1', dl.tara, 0, 0, 0, 0, 1, 0, lp.codigo_almoxarifado_producao, dl.tara - 0.5, 0.5,
       c.data_criacao, 'DEMO', 1, current_date + c.dia, 'P', 'DEMO-ESTACAO',
       1000 + lp.id_linha_producao, lp.id_linha_producao, 1234, 0, 0, 0, 0,
       current_date + c.dia - 1,
       c.data_criacao
  from demo_caixa c
  join trumo_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = c.id_pre_etiqueta
  join trumo_pcp.linha_producao lp on lp.id_linha_producao = pe.id_linha_producao
  join demo_linha dl on dl.id_linha_producao = lp.id_linha_producao
  join trumo_ven.produto p on p.codigo_produto = pe.codigo_produto
 where c.id_lote_entrada is not null;

insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
                                           id_lote_entrada, data_producao, data_criacao,
                                           usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp)
select c.id_producao_automatica, c.id_linha_producao, c.id_pre_etiqueta, c.id_lote_entrada,
       case when c.id_lote_entrada is not null or c.mensagem ~ '^ERROR_00(08|09|12)'
            then current_date + c.dia end,
       c.data_criacao,
       'DEMO',
       coalesce(c.string_plc,
                lpad(pe.codigo_produto, 9, '0') || lpad(pe.id_pre_etiqueta::text, 10, '0')
                || dl.temperatura || '1 ' || lpad(c.pecas::text, 2, '0') || '%'
                || round((c.peso_liquido + dl.tara) * 1000)::text || 'g'),
       c.mensagem,
       case when c.id_lote_entrada is not null or c.mensagem ~ '^ERROR_00(08|09|12)'
            then 1000 + pe.id_linha_producao end
  from demo_caixa c
  left join trumo_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = c.id_pre_etiqueta
  left join demo_linha dl on dl.id_linha_producao = pe.id_linha_producao;

-- New identifiers continue after the demo's.
select setval('trumo_pcp.sq_pre_etiqueta', 1000010000);
select setval('trumo_pcp.sq_lote_entrada', (select max(id_lote_entrada)::bigint from trumo_pcp.lote_entrada));
select setval('trumo_pcp.sq_numero_caixa', (select max(id_lote_entrada)::bigint from trumo_pcp.lote_entrada));
select setval('trumo_pcp.sq_producao_automatica',
              (select max(id_producao_automatica)::bigint from trumo_pcp.producao_automatica));

drop table demo_caixa;
drop table demo_linha;

-- Error wording and accounting inconsistencies (error window) ---------------------------------

insert into trumo.mensagem_erro (id_mensagem_erro, numero_erro, texto_erro, mensagem) values
  (1, 1, null, 'Registro já cadastrado.' || chr(13) || 'Verifique as informações digitadas.'),
  (2, 2291, null, 'Registro relacionado não encontrado.'),
  (3, 2292, null, 'Registro não pode ser excluído: existem informações que dependem dele.'),
  (4, 1400, null, 'Informação obrigatória não preenchida.'),
  (5, null, 'duplicate key value violates unique constraint',
   'Registro já cadastrado.' || chr(13) || 'Verifique as informações digitadas.'),
  (6, null, 'violates foreign key constraint', 'Registro relacionado não encontrado.'),
  (7, null, 'violates not-null constraint', 'Informação obrigatória não preenchida.'),
  (8, null, 'permission denied', 'Usuário sem permissão para esta operação.'),
  (9, null, 'deadlock detected', 'Registro em uso por outro usuário. Tente novamente.'),
  (10, null, 'could not obtain lock', 'Registro em uso por outro usuário. Tente novamente.'),
  (11, null, 'server closed the connection',
   'A conexão com o banco de dados foi perdida.' || chr(13) || 'Feche o sistema e entre novamente.');

-- Inconsistencies of yesterday's postings, recorded and not yet seen by an operator.
insert into trumo_fis.inconsistencia_contabilizacao
       (codigo_empresa, data, chave, especie, documento, descricao_erro) values
  (1, localtimestamp(0)::date - 1 + time '07:42', 'LE-1000001001', 'ENTRADA', '1001',
   'Conta contábil não parametrizada para o tipo de movimentação 1 (Entrada de produção) '
   || 'no centro de custo da linha 1. Cadastre a conta na parametrização contábil do tipo de '
   || 'movimentação e reprocesse a contabilização do documento.'),
  (1, localtimestamp(0)::date - 1 + time '07:44', 'LE-1000001002', 'ENTRADA', '1001',
   'Período contábil fechado para a data do lançamento.'),
  (1, localtimestamp(0)::date - 1 + time '08:10', 'OP-1001', 'PRODUCAO', '1001',
   'Histórico padrão 52 inexistente.');

-- Orders and what resolves them --------------------------------------------------------------

-- Every demo line has an open generic order (1000 + line) with one open item (2000 + line) of
-- its product for the line's current process (2, the first process weighed by hand). Line 1's
-- order is the company's default order; the others are found by priority. The stock entries
-- above belong to these items.
insert into trumo_ven.linha_produto (id_linha_produto, descricao, origem) values
  (1, 'CORTES BOVINOS', 'P'),
  (2, 'CORTES SUÍNOS',  'P'),
  (3, 'MIÚDOS',         'P');

insert into trumo_ven.embalagem (id_embalagem, descricao, peso_embalagem, peso_embalagem_individual,
                                 utiliza_embalagem_plastica, peso_embalagem_plastica) values
  (1, 'CAIXA PAPELÃO 20KG',  0.520, 0.040, 0, null),
  (2, 'CAIXA PAPELÃO 15KG',  0.480, 0.040, 1, 0.020),
  (3, 'CAIXA PLÁSTICA 12KG', 0.600, 0,     0, null);

update trumo_ven.produto p
   set id_linha_produto = v.linha, id_embalagem = v.embalagem, quantidade_embalagem = 1,
       embalagem_individual = v.pecas, embalagem_coletiva = 1, especie_volume = 'CAIXA',
       calcula_validade_sobre = 'E'
  from (values (1, 1, 1, 12), (2, 1, 1, 10), (3, 2, 2, 8), (4, 2, 2, 14), (5, 3, 3, 6))
       as v(sequencial_produto, linha, embalagem, pecas)
 where p.sequencial_produto = v.sequencial_produto;

-- The alcatra is registered with its standard weight when its net weight is within
-- 17.800 kg and 18.300 kg.
update trumo_ven.produto
   set permite_peso_padrao = 1, tipo_peso_padrao = 'V', variacao_peso_padrao_minimo = 0.200,
       variacao_peso_padrao_maximo = 0.300
 where sequencial_produto = 2;

insert into trumo_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, descricao)
select 100 + l.id_linha_producao, 1, 'PRODUÇÃO ' || l.descricao from trumo_pcp.linha_producao l
union all
select 200 + l.id_linha_producao, 1, 'EMBALAGEM ' || l.descricao from trumo_pcp.linha_producao l;

insert into trumo_mat.material (codigo_material, sequencial_produto, descricao, codigo_almoxarifado)
select p.sequencial_produto, p.sequencial_produto, p.descricao, 100 + p.sequencial_produto
  from trumo_ven.produto p;

insert into trumo_pec.destino_abate (id_destino_abate, descricao, sigla, mercado_interno, tipo_destino,
                                     utiliza_controle_peca, exige_etiqueta_interna) values
  (1, 'MERCADO INTERNO', 'MI', 1, 'D', 0, 0),
  (2, 'UNIÃO EUROPEIA',  'UE', 0, 'E', 1, 1)
on conflict (id_destino_abate) do update
  set descricao = excluded.descricao, sigla = excluded.sigla,
      mercado_interno = excluded.mercado_interno, tipo_destino = excluded.tipo_destino,
      utiliza_controle_peca = excluded.utiliza_controle_peca,
      exige_etiqueta_interna = excluded.exige_etiqueta_interna;

insert into trumo_ven.ordem_venda (id_ordem_venda, codigo_empresa, id_destino_abate, data_emissao, situacao)
values (1, 1, 2, current_date - 7, 'A')
on conflict (id_ordem_venda) do update
  set codigo_empresa = excluded.codigo_empresa, id_destino_abate = excluded.id_destino_abate,
      data_emissao = excluded.data_emissao, situacao = excluded.situacao;

insert into trumo_pcp.parametro_lote (id_parametro_lote, codigo_empresa, descricao, numero_lote, operacao)
values (1, 1, 'LOTE BOVINOS', 'L001', 'P');

update trumo_pcp.parametros set id_tabela_pcp = 1001, utiliza_controle_producao = 0 where codigo_empresa = 1;

insert into trumo_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, id_linha_producao, situacao,
                                  data_programacao, prioridade, operacao, origem, id_ordem_venda)
values
  (1001, 1, 'OP LINHA 1 - PICANHA',   1, 'A', null, 1, 'P', null, null),
  (1002, 1, 'OP LINHA 2 - ALCATRA',   2, 'A', null, 1, 'P', null, null),
  (1003, 1, 'OP LINHA 3 - LOMBO',     3, 'A', null, 1, 'D', null, null),
  -- for the European Union: piece control on
  (1004, 1, 'OP LINHA 4 - PERNIL UE', 4, 'A', null, 1, 'P', null, 1),
  (1005, 1, 'OP LINHA 5 - FÍGADO',    5, 'A', null, 1, 'P', null, null);

insert into trumo_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,
                                       prioridade_producao, id_processo, quantidade_produzir,
                                       tipo_unidade_medida, tolerancia, qtd_minima_pecas,
                                       qtd_maxima_pecas, limite_minimo_peso, limite_maximo_peso,
                                       id_parametro_lote, id_idioma, dias_validade, sexo,
                                       fator_rastreabilidade)
values
  (2001, 1001, 1, 'A', 1, 2,  500,   'U', 10, 10, 14, 19.000, 21.500, 1,    1, null, 'M', null),
  (2002, 1002, 2, 'A', 1, 2,  5000,  'P', 5,   8, 12, null,   null,   null, 1, 45,   null, null),
  (2003, 1003, 3, 'A', 1, 2,  400,   'U', 0,   6,  9, null,   null,   null, 1, null, null, null),
  (2004, 1004, 4, 'A', 1, 2,  300,   'U', 0,  12, 16, null,   null,   null, 3, null, null, 2),
  (2005, 1005, 5, 'A', 1, 2,  200,   'U', 0,   4,  8, null,   null,   null, 1, null, null, null);

update trumo_pcp.lote_entrada set id_item_tabela_pcp = id_tabela_pcp + 1000
 where id_tabela_pcp between 1001 and 1005;

-- 100 heads slaughtered for the pernil of order 1004: 200 legs.
insert into trumo_pcp.entrada_peca_item_pcp (id_entrada_peca_item_pcp, id_item_tabela_pcp, origem,
                                             quantidade_cabecas, data_entrada)
values (1, 2004, 'A', 100, current_date - 1);

-- Separation lots and samples ------------------------------------------------------------------

-- Line 2's alcatra is sold to a destination whose inspection takes its boxes in lots of 200 kg:
-- the first and the last box of every lot and two more at even weight intervals are samples; a
-- pause of one hour starts a new lot. The sales order is the item's, so nothing else about the
-- order changes (the destination controls no pieces and asks for no internal label).
insert into trumo_pec.destino_abate (id_destino_abate, descricao, sigla, mercado_interno, tipo_destino,
                                     utiliza_separacao_lote, qtde_maxima_kg_lote, formatacao_lote,
                                     tempo_parada_lote, utiliza_coleta_lote, coleta_primeira_caixa_lote,
                                     coleta_ultima_caixa_lote, coleta_aleatoria_caixa_lote,
                                     qtde_caixa_coleta_lote, controle_lote_por_op)
values (3, 'CHINA', 'CN', 0, 'E', 1, 200, 'DDMMAA-P-SSS', 0.041667, 1, 1, 1, 1, 2, 0);

insert into trumo_ven.ordem_venda (id_ordem_venda, codigo_empresa, id_destino_abate, data_emissao, situacao)
values (2, 1, 3, current_date - 3, 'A');

update trumo_pcp.item_tabela_pcp set id_ordem_venda = 2 where id_item_tabela_pcp = 2002;
