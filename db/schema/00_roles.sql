-- Cluster-wide roles. The application's privileges hang on VORKA_USER, which
-- a connection enables after connecting (see vorka.habilitar_papel).
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vorka_user') THEN
    CREATE ROLE vorka_user NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vorka') THEN
    CREATE ROLE vorka LOGIN CREATEDB;
  END IF;
END$$;
GRANT vorka_user TO vorka;

CREATE SCHEMA IF NOT EXISTS vorka;
CREATE SCHEMA IF NOT EXISTS vorka_fis;
CREATE SCHEMA IF NOT EXISTS vorka_mat;
CREATE SCHEMA IF NOT EXISTS vorka_ven;
CREATE SCHEMA IF NOT EXISTS vorka_pec;
CREATE SCHEMA IF NOT EXISTS vorka_pcp;
