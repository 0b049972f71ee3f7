SELECT statement_timestamp()::timestamp AS "Data"
