-- Products, sales orders and label layouts.
CREATE TABLE vorka_ven.layout_exp (
  id_layout_exp    numeric PRIMARY KEY,
  descricao        varchar(200),
  data_utilizacao  timestamp
);

CREATE FUNCTION vorka_ven.pkg_layout_exp_setar_data_utilizacao(p_id_layout_exp numeric) RETURNS void
LANGUAGE sql AS $$
  UPDATE vorka_ven.layout_exp SET data_utilizacao = localtimestamp WHERE id_layout_exp = p_id_layout_exp
$$;
