-- TRUMO_MAT: stock movement types.

create table trumo_mat.tipo_movimentacao (
  codigo_tipo_movimentacao numeric(4) not null primary key,
  descricao                varchar(60) not null,
  -- kind of movement: E entry, S exit
  codigo_especie           varchar(2) not null
);

-- Materials and warehouses of the station's product resolution -------------------------------

create table trumo_mat.almoxarifado (
  codigo_almoxarifado numeric(6) not null primary key,
  codigo_empresa      numeric(4),
  descricao           varchar(60) not null
);

-- The stock material of a product: its warehouse and its label layout.
create table trumo_mat.material (
  codigo_material     numeric(10) not null primary key,
  sequencial_produto  numeric(10) not null,
  descricao           varchar(120),
  codigo_almoxarifado numeric(6),
  id_layout_exp       numeric(10)
);
create unique index material_produto_ux on trumo_mat.material (sequencial_produto);
