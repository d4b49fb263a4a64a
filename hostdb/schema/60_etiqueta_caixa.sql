-- The owed-label ledger of the automated station: one row per registered box, written in the
-- box's registration transaction (so a registered box never lacks it) and updated by every
-- attempt at its label until the label is printed. A label is owed while its row is not
-- 'impressa'; the workstation whose printer owes it prints its owed labels in box order.
create table trumo_pcp.etiqueta_caixa (
  id_lote_entrada    numeric(10) not null primary key,   -- the box's stock entry
  numero_caixa       varchar(20),
  estacao            varchar(60) not null,               -- workstation (nome_terminal) that prints it
  id_linha_producao  numeric(10),
  id_layout_exp      numeric(10),                        -- layout chosen for it; null: chosen again
  situacao           varchar(8) not null default 'fila'
                     check (situacao in ('fila', 'impressa', 'falha')),
  tentativas         integer not null default 0,         -- attempts made, printed or not
  causa              varchar(4000),                      -- why the last attempt failed
  data_criacao       timestamp(3) without time zone not null default localtimestamp,
  data_tentativa     timestamp(3) without time zone,     -- the last attempt
  proxima_tentativa  timestamp(3) without time zone,     -- a failed label's next attempt; null: at once
  data_impressao     timestamp(3) without time zone
);
-- The owed labels of a workstation in box order; printed labels leave the index.
create index etiqueta_caixa_devida_ix
  on trumo_pcp.etiqueta_caixa (estacao, id_lote_entrada) where situacao <> 'impressa';
