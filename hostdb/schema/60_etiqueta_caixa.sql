-- The label ledger of the automated station: one row per registered box, written in the box's
-- registration transaction (so a registered box never lacks it) and updated by every attempt at
-- its label. A box's label belongs to the box at the printer: it waits in the live queue of the
-- station run that registered it ('fila', execucao naming that run) and is printed there in box
-- order; one that could not be printed while it was the newest, or while its run lasted, is owed
-- ('devida') and is printed only when the operator asks for it ('reimpressa').
create table trumo_pcp.etiqueta_caixa (
  id_lote_entrada    numeric(10) not null primary key,   -- the box's stock entry
  numero_caixa       varchar(20),
  estacao            varchar(60) not null,               -- workstation (nome_terminal) that prints it
  id_linha_producao  numeric(10),
  id_layout_exp      numeric(10),                        -- layout chosen for it; null: chosen again
  situacao           varchar(10) not null default 'fila'
                     check (situacao in ('fila', 'devida', 'impressa', 'reimpressa')),
  execucao           integer,                            -- the station run whose live queue holds it
  tentativas         integer not null default 0,         -- attempts made, printed or not
  causa              varchar(4000),                      -- why it is owed (the last failure)
  data_criacao       timestamp(3) without time zone not null default localtimestamp,
  data_tentativa     timestamp(3) without time zone,     -- the last attempt
  data_impressao     timestamp(3) without time zone,     -- printed, live or on demand
  reimpressoes       integer not null default 0,         -- printed on the operator's demand
  data_reimpressao   timestamp(3) without time zone
);
-- A run's live queue in box order, and a workstation's owed labels in box order; printed labels
-- leave both indexes.
create index etiqueta_caixa_fila_ix
  on trumo_pcp.etiqueta_caixa (estacao, execucao, id_lote_entrada) where situacao = 'fila';
create index etiqueta_caixa_devida_ix
  on trumo_pcp.etiqueta_caixa (estacao, id_lote_entrada) where situacao = 'devida';
