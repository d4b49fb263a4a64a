-- Demo label layouts: a ZPL box label at 203, 300 and 600 dpi (accented text with ^CI28, the
-- box number in Code 128 and DataMatrix, a GS1-128 symbol with the GTIN, the net weight, the
-- production date and the box number; weights and dates), its reprocess variant, an export
-- layout that builds its ZPL line by line (fixed and variable records; constants, numbers, dates
-- and texts; Windows-1252 text, hence ^CI27), and the error label of rejected boxes. The demo
-- workstation prints to the raw TCP printer on 127.0.0.1:9100 (linha_sim --mode printer) at
-- 203 dpi; line 3 asks for error labels. Column aliases of the data queries are quoted so that
-- the markers keep the host's upper case.

insert into trumo_ven.layout_exp (id_layout_exp, descricao, novo_layout, ativo, id_idioma, prefixo, extensao, tipo,
                                  sql, layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) values
  (1, 'ETIQUETA CAIXA PADRÃO (ZPL)', 1, 1, 1, null, null, null,
'select cast(:NUMERO_CAIXA as varchar(30)) as "NUMERO_CAIXA",
       e.razao_social as "EMPRESA",
       e.sif as "SIF",
       p.codigo_produto as "CODIGO",
       p.descricao as "PRODUTO",
       to_char(:PESO_LIQUIDO, ''FM990D000'', ''NLS_NUMERIC_CHARACTERS='''',.'''''') as "PESO_LIQUIDO",
       to_char(:PESO_BRUTO, ''FM990D000'', ''NLS_NUMERIC_CHARACTERS='''',.'''''') as "PESO_BRUTO",
       to_char(:QUANTIDADE, ''FM990'') as "PECAS",
       to_char(:DATA_PRODUCAO, ''DD/MM/YYYY'') as "PRODUCAO",
       to_char(:DATA_VALIDADE, ''DD/MM/YYYY'') as "VALIDADE",
       ''(01)'' || lpad(p.codigo_barra, 14, ''0'')
         || ''(3103)'' || lpad(round(:PESO_LIQUIDO * 1000)::text, 6, ''0'')
         || ''(11)'' || to_char(:DATA_PRODUCAO, ''YYMMDD'')
         || ''(10)'' || cast(:NUMERO_CAIXA as varchar(30)) as "GS1"
  from trumo_ven.produto p
  join trumo_fis.empresa e on e.codigo_empresa = :EMPRESA
 where p.codigo_produto = :CODIGO_PRODUTO',
'^XA
^CI28
^PW812
^LL812
^LH0,0
^FO30,30^A0N,34,34^FD<<EMPRESA>>^FS
^FO30,70^A0N,26,26^FDSIF <<SIF>> - Inspeção Federal^FS
^FO30,115^A0N,44,44^FD<<PRODUTO>>^FS
^FO30,175^A0N,30,30^FDPeso líquido: <<PESO_LIQUIDO>> kg   Peso bruto: <<PESO_BRUTO>> kg^FS
^FO30,215^A0N,30,30^FDPeças: <<PECAS>>   Produção: <<PRODUCAO>>   Validade: <<VALIDADE>>^FS
^FO30,265^BY3^BCN,100,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^FO600,255^BXN,6,200^FD<<NUMERO_CAIXA>>^FS
^FO30,430^BY2^BCN,120,Y,N,N,D^FD<<GS1>>^FS
^XZ',
'^XA
^CI28
^PW1200
^LL1200
^LH0,0
^FO45,45^A0N,51,51^FD<<EMPRESA>>^FS
^FO45,105^A0N,39,39^FDSIF <<SIF>> - Inspeção Federal^FS
^FO45,172^A0N,66,66^FD<<PRODUTO>>^FS
^FO45,262^A0N,45,45^FDPeso líquido: <<PESO_LIQUIDO>> kg   Peso bruto: <<PESO_BRUTO>> kg^FS
^FO45,322^A0N,45,45^FDPeças: <<PECAS>>   Produção: <<PRODUCAO>>   Validade: <<VALIDADE>>^FS
^FO45,397^BY4^BCN,150,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^FO900,382^BXN,9,200^FD<<NUMERO_CAIXA>>^FS
^FO45,645^BY3^BCN,180,Y,N,N,D^FD<<GS1>>^FS
^XZ',
'^XA
^CI28
^PW2400
^LL2400
^LH0,0
^FO90,90^A0N,102,102^FD<<EMPRESA>>^FS
^FO90,210^A0N,78,78^FDSIF <<SIF>> - Inspeção Federal^FS
^FO90,345^A0N,132,132^FD<<PRODUTO>>^FS
^FO90,525^A0N,90,90^FDPeso líquido: <<PESO_LIQUIDO>> kg   Peso bruto: <<PESO_BRUTO>> kg^FS
^FO90,645^A0N,90,90^FDPeças: <<PECAS>>   Produção: <<PRODUCAO>>   Validade: <<VALIDADE>>^FS
^FO90,795^BY8^BCN,300,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^FO1800,765^BXN,18,200^FD<<NUMERO_CAIXA>>^FS
^FO90,1290^BY6^BCN,360,Y,N,N,D^FD<<GS1>>^FS
^XZ'),
  (2, 'ETIQUETA CAIXA (EXPORTAÇÃO)', 0, 1, 1, 'etiqueta', 'txt', 'E',
'select p.descricao as "DESCRICAO",
       p.codigo_produto as "CODIGO",
       cast(:PESO_LIQUIDO as numeric) as "PESO_LIQUIDO",
       cast(:PESO_BRUTO as numeric) as "PESO_BRUTO",
       cast(:QUANTIDADE as numeric) as "QUANTIDADE",
       cast(:DATA_PRODUCAO as timestamp) as "DATA_PRODUCAO",
       cast(:DATA_VALIDADE as date) as "DATA_VALIDADE",
       cast(:NUMERO_CAIXA as varchar(30)) as "NUMERO_CAIXA",
       e.razao_social as "EMPRESA"
  from trumo_ven.produto p
  join trumo_fis.empresa e on e.codigo_empresa = :CODIGO_EMPRESA
 where p.codigo_produto = :CODIGO_PRODUTO', null, null, null),
  (3, 'ETIQUETA DE ERRO DA ESTEIRA (ZPL)', 1, 1, 14, null, null, null,
'select pa.id_producao_automatica as "REGISTRO",
       coalesce(cast(pa.id_pre_etiqueta as varchar(20)), ''-'') as "PRE_ETIQUETA",
       coalesce(lp.descricao, ''-'') as "LINHA",
       to_char(pa.data_criacao, ''DD/MM/YYYY HH24:MI:SS'') as "DATA",
       split_part(pa.mensagem_erro, '':'', 1) as "CODIGO",
       trim(substr(pa.mensagem_erro, strpos(pa.mensagem_erro, '':'') + 1)) as "MENSAGEM",
       e.razao_social as "EMPRESA",
       cast(:ID_IDIOMA as numeric) as "IDIOMA"
  from trumo_pcp.producao_automatica pa
  left join trumo_pcp.linha_producao lp on lp.id_linha_producao = pa.id_linha_producao
  left join trumo_fis.empresa e on e.codigo_empresa = :EMPRESA
 where pa.id_producao_automatica = cast(:NUMERO_CAIXA as numeric)',
'^XA
^CI28
^PW812
^LL406
^LH0,0
^FO20,20^GB772,366,4^FS
^FO40,40^A0N,48,48^FDCAIXA REJEITADA^FS
^FO40,100^A0N,34,34^FD<<CODIGO>>^FS
^FO40,145^A0N,26,26^FB732,3,0,L^FD<<MENSAGEM>>^FS
^FO40,245^A0N,26,26^FDPré-etiqueta <<PRE_ETIQUETA>> - <<LINHA>>^FS
^FO40,285^A0N,26,26^FDRegistro <<REGISTRO>> em <<DATA>>^FS
^FO40,325^A0N,22,22^FD<<EMPRESA>>^FS
^FO600,280^BXN,4,200^FD<<REGISTRO>>^FS
^XZ',
'^XA
^CI28
^PW1200
^LL600
^LH0,0
^FO30,30^GB1158,549,6^FS
^FO60,60^A0N,72,72^FDCAIXA REJEITADA^FS
^FO60,150^A0N,51,51^FD<<CODIGO>>^FS
^FO60,217^A0N,39,39^FB1098,3,0,L^FD<<MENSAGEM>>^FS
^FO60,367^A0N,39,39^FDPré-etiqueta <<PRE_ETIQUETA>> - <<LINHA>>^FS
^FO60,427^A0N,39,39^FDRegistro <<REGISTRO>> em <<DATA>>^FS
^FO60,487^A0N,33,33^FD<<EMPRESA>>^FS
^FO900,420^BXN,6,200^FD<<REGISTRO>>^FS
^XZ',
'^XA
^CI28
^PW2400
^LL1200
^LH0,0
^FO60,60^GB2316,1098,12^FS
^FO120,120^A0N,144,144^FDCAIXA REJEITADA^FS
^FO120,300^A0N,102,102^FD<<CODIGO>>^FS
^FO120,435^A0N,78,78^FB2196,3,0,L^FD<<MENSAGEM>>^FS
^FO120,735^A0N,78,78^FDPré-etiqueta <<PRE_ETIQUETA>> - <<LINHA>>^FS
^FO120,855^A0N,78,78^FDRegistro <<REGISTRO>> em <<DATA>>^FS
^FO120,975^A0N,66,66^FD<<EMPRESA>>^FS
^FO1800,840^BXN,12,200^FD<<REGISTRO>>^FS
^XZ'),
  (4, 'ETIQUETA CAIXA REPROCESSO (ZPL)', 1, 1, 1, null, null, null,
'select cast(:NUMERO_CAIXA as varchar(30)) as "NUMERO_CAIXA",
       e.razao_social as "EMPRESA",
       e.sif as "SIF",
       p.codigo_produto as "CODIGO",
       p.descricao as "PRODUTO",
       to_char(:PESO_LIQUIDO, ''FM990D000'', ''NLS_NUMERIC_CHARACTERS='''',.'''''') as "PESO_LIQUIDO",
       to_char(:PESO_BRUTO, ''FM990D000'', ''NLS_NUMERIC_CHARACTERS='''',.'''''') as "PESO_BRUTO",
       to_char(:QUANTIDADE, ''FM990'') as "PECAS",
       to_char(:DATA_PRODUCAO, ''DD/MM/YYYY'') as "PRODUCAO",
       to_char(:DATA_VALIDADE, ''DD/MM/YYYY'') as "VALIDADE",
       ''(01)'' || lpad(p.codigo_barra, 14, ''0'')
         || ''(3103)'' || lpad(round(:PESO_LIQUIDO * 1000)::text, 6, ''0'')
         || ''(11)'' || to_char(:DATA_PRODUCAO, ''YYMMDD'')
         || ''(10)'' || cast(:NUMERO_CAIXA as varchar(30)) as "GS1"
  from trumo_ven.produto p
  join trumo_fis.empresa e on e.codigo_empresa = :EMPRESA
 where p.codigo_produto = :CODIGO_PRODUTO',
'^XA
^CI28
^PW812
^LL812
^LH0,0
^FO30,30^A0N,34,34^FD<<EMPRESA>>^FS
^FO30,70^A0N,26,26^FDSIF <<SIF>> - Inspeção Federal^FS
^FO30,115^A0N,44,44^FD<<PRODUTO>>^FS
^FO560,30^GB230,60,60^FS
^FO575,42^A0N,40,40^FR^FDREPROC.^FS
^FO30,175^A0N,30,30^FDPeso líquido: <<PESO_LIQUIDO>> kg   Peso bruto: <<PESO_BRUTO>> kg^FS
^FO30,215^A0N,30,30^FDPeças: <<PECAS>>   Produção: <<PRODUCAO>>   Validade: <<VALIDADE>>^FS
^FO30,265^BY3^BCN,100,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^FO600,255^BXN,6,200^FD<<NUMERO_CAIXA>>^FS
^FO30,430^BY2^BCN,120,Y,N,N,D^FD<<GS1>>^FS
^XZ',
'^XA
^CI28
^PW1200
^LL1200
^LH0,0
^FO45,45^A0N,51,51^FD<<EMPRESA>>^FS
^FO45,105^A0N,39,39^FDSIF <<SIF>> - Inspeção Federal^FS
^FO45,172^A0N,66,66^FD<<PRODUTO>>^FS
^FO840,45^GB345,90,90^FS
^FO862,63^A0N,60,60^FR^FDREPROC.^FS
^FO45,262^A0N,45,45^FDPeso líquido: <<PESO_LIQUIDO>> kg   Peso bruto: <<PESO_BRUTO>> kg^FS
^FO45,322^A0N,45,45^FDPeças: <<PECAS>>   Produção: <<PRODUCAO>>   Validade: <<VALIDADE>>^FS
^FO45,397^BY4^BCN,150,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^FO900,382^BXN,9,200^FD<<NUMERO_CAIXA>>^FS
^FO45,645^BY3^BCN,180,Y,N,N,D^FD<<GS1>>^FS
^XZ',
'^XA
^CI28
^PW2400
^LL2400
^LH0,0
^FO90,90^A0N,102,102^FD<<EMPRESA>>^FS
^FO90,210^A0N,78,78^FDSIF <<SIF>> - Inspeção Federal^FS
^FO90,345^A0N,132,132^FD<<PRODUTO>>^FS
^FO1680,90^GB690,180,180^FS
^FO1725,126^A0N,120,120^FR^FDREPROC.^FS
^FO90,525^A0N,90,90^FDPeso líquido: <<PESO_LIQUIDO>> kg   Peso bruto: <<PESO_BRUTO>> kg^FS
^FO90,645^A0N,90,90^FDPeças: <<PECAS>>   Produção: <<PRODUCAO>>   Validade: <<VALIDADE>>^FS
^FO90,795^BY8^BCN,300,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^FO1800,765^BXN,18,200^FD<<NUMERO_CAIXA>>^FS
^FO90,1290^BY6^BCN,360,Y,N,N,D^FD<<GS1>>^FS
^XZ'),
  -- an old layout nobody uses any more
  (5, 'ETIQUETA CAIXA ANTIGA', 0, 0, 1, 'etiqueta', 'txt', 'E',
'select p.descricao as "DESCRICAO",
       p.codigo_produto as "CODIGO",
       cast(:PESO_LIQUIDO as numeric) as "PESO_LIQUIDO",
       cast(:PESO_BRUTO as numeric) as "PESO_BRUTO",
       cast(:QUANTIDADE as numeric) as "QUANTIDADE",
       cast(:DATA_PRODUCAO as timestamp) as "DATA_PRODUCAO",
       cast(:DATA_VALIDADE as date) as "DATA_VALIDADE",
       cast(:NUMERO_CAIXA as varchar(30)) as "NUMERO_CAIXA",
       e.razao_social as "EMPRESA"
  from trumo_ven.produto p
  join trumo_fis.empresa e on e.codigo_empresa = :CODIGO_EMPRESA
 where p.codigo_produto = :CODIGO_PRODUTO', null, null, null);

-- The export layout: one record per line of ZPL; the lines are trimmed and joined when printed.
insert into trumo_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, descricao, fixo) values
  (21, 2, 1, 'INÍCIO', 0),
  (22, 2, 2, 'PRODUTO', 0),
  (23, 2, 3, 'PESOS', 0),
  (24, 2, 4, 'DATAS', 0),
  (25, 2, 5, 'CAIXA', 1),
  (26, 2, 6, 'CÓDIGO DE BARRAS', 0),
  (27, 2, 7, 'FIM', 0),
  (51, 5, 1, 'ÚNICO', 0);

-- tipo V: a column of the data query (conteudo is its exact label); anything else: a constant.
insert into trumo_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, nome, tipo,
                                        formato, tamanho, conteudo, elimina_espaco_vazio) values
  (211, 21, 1, 'ABERTURA', 'C', null, null, '^XA^CI27^PW812^LL812^LH0,0', 0),
  (221, 22, 1, 'POSICAO', 'C', null, null, '^FO30,30^A0N,34,34^FD', 0),
  (222, 22, 2, 'EMPRESA', 'V', null, null, 'EMPRESA', 1),
  (223, 22, 3, 'FIM', 'C', null, null, '^FS^FO30,90^A0N,44,44^FD', 0),
  (224, 22, 4, 'DESCRICAO', 'V', null, null, 'DESCRICAO', 1),
  (225, 22, 5, 'FIM', 'C', null, null, '^FS', 0),
  (231, 23, 1, 'ROTULO', 'C', null, null, '^FO30,160^A0N,30,30^FDPeso líquido: ', 0),
  (232, 23, 2, 'PESO_LIQUIDO', 'V', '990D000', null, 'PESO_LIQUIDO', 1),
  (233, 23, 3, 'ROTULO', 'C', null, null, ' kg   Peso bruto: ', 0),
  (234, 23, 4, 'PESO_BRUTO', 'V', '990D000', null, 'PESO_BRUTO', 1),
  (235, 23, 5, 'ROTULO', 'C', null, null, ' kg   Peças: ', 0),
  (236, 23, 6, 'QUANTIDADE', 'V', 'FM990', null, 'QUANTIDADE', 0),
  (237, 23, 7, 'FIM', 'C', null, null, '^FS', 0),
  (241, 24, 1, 'ROTULO', 'C', null, null, '^FO30,205^A0N,30,30^FDProdução: ', 0),
  (242, 24, 2, 'DATA_PRODUCAO', 'V', 'DD/MM/YYYY', null, 'DATA_PRODUCAO', 0),
  (243, 24, 3, 'ROTULO', 'C', null, null, '   Validade: ', 0),
  (244, 24, 4, 'DATA_VALIDADE', 'V', 'DD/MM/YYYY', null, 'DATA_VALIDADE', 0),
  (245, 24, 5, 'FIM', 'C', null, null, '^FS', 0),
  -- a fixed record: every field filled out to its width
  (251, 25, 1, 'ROTULO', 'C', null, 28, '^FO30,250^A0N,30,30^FDCaixa', 0),
  (252, 25, 2, 'NUMERO_CAIXA', 'V', null, 14, 'NUMERO_CAIXA', 0),
  (253, 25, 3, 'PRODUTO', 'V', null, 9, 'CODIGO', 0),
  (254, 25, 4, 'FIM', 'C', null, 3, '^FS', 1),
  (261, 26, 1, 'POSICAO', 'C', null, null, '^FO30,300^BY3^BCN,120,Y,N,N^FD', 0),
  (262, 26, 2, 'NUMERO_CAIXA', 'V', null, null, 'NUMERO_CAIXA', 1),
  (263, 26, 3, 'FIM', 'C', null, null, '^FS', 0),
  (271, 27, 1, 'FECHAMENTO', 'C', null, null, '^XZ', 0),
  (511, 51, 1, 'DESCRICAO', 'V', null, null, 'DESCRICAO', 0);

-- Each product's material has its label layout; each order item names its own layout (a null
-- item layout would print nothing) and line 3's item its reprocess layout.
update trumo_mat.material m
   set id_layout_exp = case p.codigo_produto when '10101' then 2 when '30301' then 2 else 1 end
  from trumo_ven.produto p
 where p.sequencial_produto = m.sequencial_produto;

update trumo_pcp.item_tabela_pcp i
   set id_layout_exp = m.id_layout_exp,
       id_layout_exp_reprocesso = case when i.id_item_tabela_pcp = 2003 then 4 end
  from trumo_mat.material m
 where m.sequencial_produto = i.sequencial_produto
   and i.id_item_tabela_pcp between 2001 and 2005;

-- Error labels: every automated line names the layout; line 3 (the demo's) prints them.
update trumo_pcp.linha_producao
   set id_layout_pre_etq_erro = 3
 where utiliza_esteira_automatizada = 1;
update trumo_pcp.linha_producao set imprime_etiqueta_erro = 1 where id_linha_producao = 3;
