-- TRUMO_MAT: stock movement types.

create table trumo_mat.tipo_movimentacao (
  codigo_tipo_movimentacao numeric(4) not null primary key,
  descricao                varchar(60) not null,
  -- kind of movement: E entry, S exit
  codigo_especie           varchar(2) not null
);
