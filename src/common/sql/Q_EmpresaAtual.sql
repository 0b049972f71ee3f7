select vorka.pkg_vorka_get_empresa() EMPRESA
