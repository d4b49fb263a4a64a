-- Line 4 ("Asuan", PLC tags on 127.0.0.1:1502 for DEMO-ESTACAO: identifier 100, data 200, write
-- 101; its line, order 1004, product 20202 and first pre-labels are in demo.sql): more pre-labels
-- printed today, so that the line simulator's PLC has a day of boxes to show
-- (sim/demo_asuan.txt). Serials 1000004104 to 1000004120, as the line's others.
insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, codigo_produto,
                                    sequencial_produto, peso_liquido, tara, pecas, amostra,
                                    data_criacao, usuario_criacao)
select 1000004000 + n, 'P4' || lpad(n::text, 5, '0'), 4, p.codigo_produto, p.sequencial_produto,
       p.peso_liquido, 1.000, 14, 'N', greatest(current_date, localtimestamp(0) - interval '2 hours'), 'DEMO'
  from trumo_ven.produto p
 cross join generate_series(104, 120) n
 where p.codigo_produto = '20202';
