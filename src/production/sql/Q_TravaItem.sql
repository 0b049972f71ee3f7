-- Serialises the conclusion of one order item until the transaction of the
-- box ends: the next station sees the item concluded, or counts the entry of
-- this station too (not a key lock: the entries of both hold key-share locks
-- on the item).
select i.id_item_tabela_pcp, i.situacao
  from vorka_pcp.item_tabela_pcp i
 where i.id_item_tabela_pcp = :id_item_tabela_pcp
   for no key update
