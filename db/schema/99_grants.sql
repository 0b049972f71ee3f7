-- Everything the station uses is reached through VORKA_USER. Keep this file last.
GRANT USAGE ON SCHEMA vorka, vorka_fis, vorka_mat, vorka_ven, vorka_pec, vorka_pcp TO vorka_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA vorka, vorka_fis, vorka_mat, vorka_ven, vorka_pec, vorka_pcp TO vorka_user;
GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA vorka, vorka_fis, vorka_mat, vorka_ven, vorka_pec, vorka_pcp TO vorka_user;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA vorka, vorka_fis, vorka_mat, vorka_ven, vorka_pec, vorka_pcp TO vorka_user;
REVOKE ALL ON vorka.papel_senha FROM vorka_user;
-- The weighing log takes new records only (see 84_registro_pesagem.sql).
REVOKE UPDATE, DELETE, TRUNCATE ON vorka_pcp.registro_pesagem FROM vorka_user;
