-- Serial line of the demo plant: line 1 (supplier "Serial") reads its boxes with a label reader
-- on COM2 and weighs them on the default scale item, a serial scale on COM1; the workstation also
-- has a TCP scale (item 2, 127.0.0.1:9103) and a second serial scale on COM3 that is not the
-- default. Before running the station against the simulator, point the ports at the simulator's
-- devices (linha_sim --mode serial prints them), for example:
--   update trumo_pcp.parametro_balanca set porta_leitor = '/dev/pts/5' where estacao = 'DEMO-ESTACAO';
--   update trumo_pcp.parametro_balanca_item set porta = '/dev/pts/6' where id_parametro_balanca_item = 1;

-- The serial scale item spells out its own line and frame settings (E stable or I, six digits
-- of grams, CR), so that the workstation row's fallbacks only serve items that leave them out.
update trumo_pcp.parametro_balanca_item
   set porta = 'COM1', bits_segundos = 9600, bits_dados = 8, bits_parada = 1, paridade = 'NENHUM',
       controle_fluxo = 'NENHUM', caracter_estab = 'E', caracter_zerada = 'Z',
       utiliza_estabilizacao_balanca = 1, tamanho_string = 6, numero_decimais = 3, inicio_string = 0,
       fim_string = 13, posicoes_peso = 2, posicoes_estab = 1, quantidade_verificacao_peso = 2,
       sleep = 0, tamanho_buffer = 0, comando_leitura_balanca = 0
 where id_parametro_balanca_item = 1;

-- The TCP scale sends STX and the same seven characters; no end character, frames of 7.
update trumo_pcp.parametro_balanca_item
   set caracter_estab = 'E', utiliza_estabilizacao_balanca = 1, tamanho_string = 6, numero_decimais = 3,
       posicoes_peso = 2, posicoes_estab = 1, fim_string = 0, sleep = 0
 where id_parametro_balanca_item = 2;

insert into trumo_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,
                                              descricao, padrao, comunicacao, porta, tamanho_buffer,
                                              protocolo_captura_peso, detectar_porta_serial, bits_segundos,
                                              bits_dados, bits_parada, paridade, controle_fluxo)
values (3, 1, 1, 'BALANÇA SERIAL COM3', 0, 'S', 'COM3', 0, 0, 0, 4800, 7, 2, 'PAR', 'NENHUM');

-- The reader sends the box's 25 characters ended by CR, at 9600 8N1.
update trumo_pcp.parametro_balanca
   set tipo_leitor = 'SERIAL', string_inicio_leitor = null, string_fim_leitor = chr(13),
       bits_segundos_leitor = 9600, bits_dados_leitor = 8, bits_parada_leitor = 1,
       paridade_leitor = 'NENHUM', controle_fluxo_leitor = 'NENHUM', terminal_sem_porta_serial = 0
 where estacao = 'DEMO-ESTACAO' and codigo_empresa = 1;

-- More free pre-labels of line 1 for the serial simulator: 1000001105 to 1000001112.
insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, codigo_produto,
                                    sequencial_produto, peso_liquido, tara, pecas, amostra,
                                    data_criacao, usuario_criacao)
select 1000001000 + n, 'P1' || lpad(n::text, 5, '0'), 1, p.codigo_produto, p.sequencial_produto,
       p.peso_liquido, 1.000, 12, 'N', greatest(current_date, localtimestamp(0) - interval '2 hours'), 'DEMO'
  from trumo_ven.produto p
 cross join generate_series(105, 112) n
 where p.codigo_produto = '10101';
